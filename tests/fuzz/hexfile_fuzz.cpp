// Fuzzes the HEX reader with whole files: whatever the file holds, the load
// ends, no used count exceeds its region, and a failed load leaves the image
// counted empty with no file name. The command line's reading of the same
// file, bytewise, into a chip's own image holds the same, and no word past
// a used count is held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "chips/chips.h"
#include "image/hexfile.h"
#include "platform/console/scripted.h"
#include "platform/files/textfile.h"
#include "shell/load.h"

namespace {

// One file for every input, in TMPDIR (else /tmp), removed when the run
// ends.
std::string SCRATCH;
void removescratch() { unlink(SCRATCH.c_str()); }

std::string scratchfile() {
  const char* tmp = std::getenv("TMPDIR");
  SCRATCH = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/velko-hexfuzzXXXXXX";
  int fd = mkstemp(SCRATCH.data());
  if (fd < 0) std::abort();
  close(fd);
  std::atexit(removescratch);
  return SCRATCH;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = scratchfile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  MenuState state;
  // The device decides the program memory size: 1024 or 512 words.
  state.PSIZE = size % 2 ? 512 : 1024;
  std::strcpy(state.FNAME, "fuzz.hex");
  platform::ScriptedConsole console{" "};  // the failure path's key wait

  platform::TextFile* file = platform::textopen(path.c_str());
  if (!file) std::abort();
  byte loaded = loadhexfile(state, file);
  platform::textclose(file);

  if (state.PUSED > state.PSIZE || state.IUSED > MenuState::ISIZE || state.CUSED > MenuState::CSIZE ||
      state.DUSED > MenuState::DSIZE)
    std::abort();
  if (!loaded && (state.PUSED || state.IUSED || state.CUSED || state.DUSED || state.FNAME[0])) std::abort();

  // A 16F84, or a 16F88 with its two configuration words one after the other.
  ImageBuffer buffer(*chipnamed(size % 3 ? "16F84" : "16F88"));
  Image& image = buffer.image();
  HexRules rules = CLIRULES;
  if (size % 5 == 0) rules.placing = BYTESFORCED;
  file = platform::textopen(path.c_str());
  if (!file) std::abort();
  loaded = readhexfile(file, screendiagnostics(), image, rules);
  platform::textclose(file);
  for (int m = 0; m < image.count; ++m) {
    const Store& s = image.stores[m];
    if (*s.used > s.size || (!loaded && *s.used)) std::abort();
    for (word i = *s.used; i < s.size; ++i)
      if (s.held[i]) std::abort();
  }
  return 0;
}
