// Text files read the DOS way: carriage returns are dropped and a Ctrl-Z
// byte ends the file.
#pragma once

#include <string>

namespace platform {

struct TextFile;

// Opens a file for reading; the name is CP437, as typed. A name that is the
// line the user typed last (or its start) is opened by the bytes typed, so
// that characters CP437 lacks still name the file; any other name by its
// characters in the locale's set. Null when it cannot be opened, or names a
// directory.
TextFile* textopen(const char* name);
// The same for a name in the locale's set, as a command line gives it;
// with error, why it could not be opened (an errno: EISDIR for a folder).
TextFile* textopenlocal(const char* local, int* error = nullptr);
// Reads bytes already in memory (standard input read whole) as a file;
// they must outlast it.
TextFile* textopenbytes(const std::string& bytes);
// Reads like fgets: at most n - 1 characters, stopping after the line end.
// Null when nothing was read because the file is at its end or failed.
char* textgets(char* s, int n, TextFile* f);
// Whether a read has met the end of the file.
bool texteof(TextFile* f);
// Whether a read has failed.
bool texterror(TextFile* f);
void textclose(TextFile* f);

}  // namespace platform
