#include <string>

#include "cli/runport.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/pc/io.h"
#include "platform/process/env.h"

namespace {

void errorlines(const std::string& text) {
  size_t start = 0;
  for (;;) {
    size_t eol = text.find('\n', start);
    platform::error("%s", text.substr(start, eol - start).c_str());
    if (eol == std::string::npos) return;
    start = eol + 1;
  }
}

}  // namespace

int lptnumber(const CliRun& run) {
  std::string port = run.port;
  if (port.empty()) {
    const char* chosen = platform::getenvvar("VKLPT");
    port = chosen && chosen[0] >= '1' && chosen[0] <= '3' ? std::string(1, chosen[0]) : "1";
  }
  return port[0] == '/' ? 0 : port[0] - '0';
}

int openrunport(const CliRun& run, RunPort& opened) {
  Port& port = opened.lpt;
  int n = lptnumber(run);
  std::string reason;
  if (n == 0) {
    if (!platform::openportpath(run.port, n, reason)) {
      errorlines(reason);
      return 0;
    }
  } else if (!platform::lptpresent(n)) {
    platform::error("No se encontró el puerto paralelo LPT%d."_cp, n);
    return 0;
  } else if (!platform::openport(n, reason)) {
    errorlines(reason);
    return 0;
  }
  port.base = platform::lptbase(n);
  port.lpt = n;
  return n;
}

