// Files the program writes whole: never half-written, never lost on the way.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The file a replacement replaces: path itself, or the file a symbolic link
// (or a chain of them) names, whether that file exists yet or not. A new
// file renamed over a link would replace the link and leave its file as it
// was.
std::string replacedpath(const std::string& path);

// The folder a path is in: "." for a bare name.
std::string folderof(const std::string& path);

// A mkostemp template for a temporary file in target's folder. Its name is
// short and fixed, so it fits however long the target's name is.
std::string tempbeside(const std::string& target);

// Gives the new file fd, about to replace target, the old file's owner and
// group (where the process may set them) and permissions, or the usual
// permissions of a new file. An errno when the permissions cannot be set,
// else 0.
int keepowner(int fd, const std::string& target);

// Writes all n bytes, going on after interruptions; 0, or the errno of the
// write that failed.
int writefully(int fd, const char* p, size_t n);

// Replaces the file at path with bytes: a temporary file beside it,
// written, synced and renamed over it, so that a reader sees the old file or
// the new one and nothing between. The new file keeps the old one's owner
// and mode. False with the system's reason (CP437) when it could not be.
bool replacefile(const std::string& path, const std::string& bytes, std::string& reason);

}  // namespace platform
