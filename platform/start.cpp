#include "platform/start.h"

#include <clocale>

#include "platform/io.h"
#include "platform/shutdown.h"
#include "platform/terminal.h"

namespace platform {

void start() {
  std::setlocale(LC_ALL, "");
  catchsignals();
  startio();
  startterminal();
}

}  // namespace platform
