#pragma once

namespace platform {

// Starts what every run needs before anything else: the locale and the
// termination signals.
void start();

}  // namespace platform
