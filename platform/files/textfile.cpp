#include "platform/files/textfile.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/stat.h>

#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/process/shutdown.h"

namespace platform {

struct TextFile {
  FILE* file;                          // null for bytes in memory
  bool ctrlz;                          // a Ctrl-Z was read: the file ends there
  const std::string* bytes = nullptr;  // in memory, and how far they are read
  size_t at = 0;
};

namespace {

// The next byte, or EOF.
int nextbyte(TextFile* f) {
  if (!f->bytes) return getc_unlocked(f->file);
  return f->at < f->bytes->size() ? static_cast<unsigned char>((*f->bytes)[f->at++]) : EOF;
}

}  // namespace

TextFile* textopen(const char* name) {
  // A name just typed is opened by the bytes the terminal sent: its CP437
  // form has '?' for a character CP437 lacks ("ã", "€").
  std::string local;
  if (!typedas(name, local) && !cp437name(name, local)) return nullptr;
  return textopenlocal(local.c_str());
}

TextFile* textopenlocal(const char* local, int* error) {
  FILE* f = std::fopen(local, "rb");
  if (!f) {
    if (error) *error = errno;
    checksignals();  // an open that blocked (a FIFO) was interrupted
    return nullptr;
  }
  struct stat st;
  int why = fstat(fileno(f), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (why) {
    if (error) *error = why;
    std::fclose(f);
    return nullptr;
  }
  return new TextFile{f, false};
}

TextFile* textopenbytes(const std::string& bytes) { return new TextFile{nullptr, false, &bytes, 0}; }

char* textgets(char* s, int n, TextFile* f) {
  // A file that never ends (a device, a huge file) touches no port and
  // waits for no key: the termination signals are acted on here too.
  checksignals();
  int count = 0;
  while (count < n - 1 && !f->ctrlz) {
    int c = nextbyte(f);
    if (c == EOF) {
      checksignals();  // a read that blocked was interrupted
      break;
    }
    if (c == '\r') continue;
    if (c == 0x1A) {
      f->ctrlz = true;
      break;
    }
    s[count++] = char(c);
    if (c == '\n') break;
  }
  s[count] = 0;
  return count > 0 ? s : nullptr;
}

bool texteof(TextFile* f) { return f->ctrlz || (f->bytes ? f->at >= f->bytes->size() : std::feof(f->file)); }

bool texterror(TextFile* f) { return f->file && std::ferror(f->file); }

void textclose(TextFile* f) {
  if (f->file) std::fclose(f->file);
  delete f;
}

}  // namespace platform
