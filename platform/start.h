#pragma once

namespace platform {

// Starts the platform layer: the locale, the terminal console, the
// termination signals.
void start();

}  // namespace platform
