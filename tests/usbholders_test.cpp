// Who holds an adapter's tty open, and which tty the serial driver made of
// an adapter: what velko looks at before it takes an adapter from under a
// terminal or a modem manager.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>

#include "platform/usb/holders.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

TEST(UsbHolders, AProcessHoldingTheFileOpenIsNamedWithItsCommand) {
  TempDir dir;
  std::string tty = dir.write("ttyUSB0", "");
  EXPECT_TRUE(platform::holders(tty).empty());
  RunOptions o;
  o.binary = "/bin/sleep";
  o.stdinpath = tty;
  Child holder({"1000"}, o);
  auto held = [&] {
    for (const platform::Holder& h : platform::holders(tty))
      if (h.pid == holder.pid() && h.command == "sleep") return true;
    return false;
  };
  EXPECT_TRUE(eventually(held));
  holder.signal(SIGKILL);
  holder.wait();
  EXPECT_TRUE(platform::holders(tty).empty());
  EXPECT_TRUE(platform::holders(dir.path() + "/nothing").empty());
}

TEST(UsbHolders, TheTtyOfAnAdaptersFirstInterface) {
  TempDir dir;
  struct Case {
    const char* entry;  // made in /sys/bus/usb/devices/1-4.2:1.0/
    const char* tty;
  };
  const Case cases[] = {{"ttyUSB3", "/dev/ttyUSB3"}, {"driver", ""}, {nullptr, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry ? c.entry : "no interface");
    TempDir sys;
    std::string at = sys.path() + "/bus/usb/devices/1-4.2:1.0";
    if (c.entry) {
      for (std::string d : {"/bus", "/bus/usb", "/bus/usb/devices", "/bus/usb/devices/1-4.2:1.0"})
        mkdir((sys.path() + d).c_str(), 0755);
      mkdir((at + "/" + c.entry).c_str(), 0755);
    }
    EXPECT_EQ(platform::usbtty("1-4.2", sys.path()), c.tty);
  }
}

}  // namespace
