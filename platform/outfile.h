// Files the program writes whole: never half-written, never lost on the way.
#pragma once

#include <string>

namespace platform {

// Replaces the file at path with bytes: a temporary file in the same folder,
// written, synced and renamed over it, so that a reader sees the old file or
// the new one and nothing between. The new file keeps the old one's mode;
// through a symbolic link the file it names is replaced (or created). False
// with the system's reason (CP437) when it could not be.
bool replacefile(const std::string& path, const std::string& bytes, std::string& reason);

}  // namespace platform
