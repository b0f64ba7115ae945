#include "platform/process/start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include "platform/console/charset.h"
#include "platform/process/shutdown.h"

namespace platform {

namespace {

// A closed descriptor 0, 1 or 2 would be taken by the first file the
// program opens (its signal pipe, the chip file): the keyboard would be the
// program's own pipe, the screen its chip file. Each closed one is opened on
// /dev/null, so a closed keyboard is one whose input has ended.
void openstandard() {
  // Those below fd are open by then, so open gives fd itself.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
}

}  // namespace

void start() {
  openstandard();
  std::setlocale(LC_ALL, "");
  startcharset();  // a line at start-up (a bad chip file) is in the locale's set too
  catchsignals();
}

}  // namespace platform
