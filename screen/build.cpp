#include "screen/build.h"

// The day always has two digits. SOURCE_DATE_EPOCH fixes the stamp for
// reproducible builds.
const char* buildstamp() {
#ifdef VELKO_BUILD_STAMP
  return VELKO_BUILD_STAMP;
#else
  static char stamp[] = __DATE__ " " __TIME__;
  if (stamp[4] == ' ') stamp[4] = '0';
  return stamp;
#endif
}
