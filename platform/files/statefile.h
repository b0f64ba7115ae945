// A small file velko keeps in its state folder for itself, read back with
// care: it is another process's word about this port only if it is the
// user's own regular file, reached by no link, and no larger than the few
// bytes velko writes there.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files/outfile.h"

namespace platform {

// Reads the file named in the state folder: opened without following a
// link (O_NOFOLLOW), then judged by its descriptor (a regular file of the
// user's, at most limit bytes) before a byte is read. ENOENT where there is
// none; the caller parses what it gives strictly.
Why readstatefile(const std::string& name, size_t limit, std::string& text);
// Writes it there, replaced whole (outfile.h's rules), or removes it.
Why writestatefile(const std::string& name, const std::string& text);
Why removestatefile(const std::string& name);

}  // namespace platform
