/*
 * Adopts the environment's locale, then sets up termination signal handling.
 */
#include "platform/start.h"

#include <clocale>

#include "platform/shutdown.h"

namespace platform {

void start() {
  std::setlocale(LC_ALL, "");
  catchsignals();
}

}  // namespace platform
