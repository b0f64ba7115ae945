// Every reason a message gives is Spanish: none of the C library's English
// texts reaches the user, whatever the errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <set>
#include <string>

#include "platform/files/outfile.h"

namespace {

TEST(Reasons, EveryErrnoTheLibraryKnowsHasASpanishText) {
  std::setlocale(LC_ALL, "C");
  std::set<std::string> english;
  for (int e = 1; e < 1000; ++e) english.insert(std::strerror(e));
  int known = 0;
  for (int e = 1; e < 1000; ++e) {
    std::string theirs = std::strerror(e), ours = platform::systemreason(e);
    if (theirs.rfind("Unknown error", 0) == 0) {
      EXPECT_EQ(ours, "error del sistema " + std::to_string(e));
      continue;
    }
    ++known;
    EXPECT_EQ(english.count(ours), 0u) << e << ": " << ours;
    EXPECT_EQ(ours.find("error del sistema"), std::string::npos) << e << " (" << theirs << ") has no text";
  }
  EXPECT_GE(known, 130);  // the library's list, not an empty one
}

TEST(Reasons, TheOnesUsersMeetMostSayWhatHappened) {
  struct Case {
    int error;
    const char* text;  // CP437
  } cases[] = {
      {EPIPE, "tuber\xA1" "a rota"},
      {EFBIG, "archivo demasiado grande"},
      {ENOSPC, "no queda espacio en el disco"},
      {ENOENT, "no existe"},
      {EACCES, "permiso denegado"},
      {EPERM, "operaci\xA2n no permitida"},
      {ELOOP, "demasiados enlaces"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::systemreason(c.error), c.text) << c.error;
  EXPECT_NE(platform::systemreason(ENOTTY).find("no es una terminal"), std::string::npos);
}

}  // namespace
