// Real parallel ports through ppdev, with the system calls replaced.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <linux/ppdev.h>

#include "hardware/lines.h"
#include "platform/console/cp437.h"
#include "platform/pc/io.h"
#include "platform/pc/realpc.h"
#include "platform/process/shutdown.h"
#include "support/tempdir.h"

namespace {

std::vector<std::string> CALLS;
int OPENERROR = 0;
unsigned long FAILING = 0;  // an ioctl made to fail
int FAILERROR = 0;
unsigned char STATUS = 0x5F;
bool ECHO = false;  // also on stderr, for death tests

void call(const std::string& text) {
  CALLS.push_back(text);
  if (ECHO) std::fprintf(stderr, "%s\n", text.c_str());
}

// The kernel's side, as its parport and ppdev drivers answer. The port has
// the devices other drivers and programs registered on it; one of them may
// hold (have claimed) it. ppdev registers the program's own device at its
// first PPCLAIM, exclusively when PPEXCL came before; an exclusive device
// is refused (ENXIO) while any other is registered, and no device is
// registered beside an exclusive one. A claim of a port someone else holds
// sleeps until it is released.
struct Other {
  bool exclusive;
  bool holds;
};
struct Kernel {
  std::vector<Other> others;
  bool excl = false, registered = false, claimed = false;
};
Kernel KERNEL;

int kernelioctl(unsigned long request) {
  Kernel& k = KERNEL;
  switch (request) {
    case PPEXCL:
      if (k.registered) return k.excl ? 0 : EINVAL;  // too late to ask for it
      k.excl = true;
      return 0;
    case PPCLAIM:
      if (k.claimed) return EINVAL;
      if (!k.registered) {
        for (const Other& o : k.others)
          if (k.excl || o.exclusive) return ENXIO;
        k.registered = true;
      }
      for (const Other& o : k.others)
        if (o.holds) {
          call("PPCLAIM sleeps");  // until the holder releases the port
          return EINTR;
        }
      k.claimed = true;
      return 0;
    default:
      return k.claimed ? 0 : EINVAL;  // every other call needs the port claimed
  }
}

int fakeopen(const char* path, int) {
  call(std::string("open ") + path);
  if (OPENERROR) {
    errno = OPENERROR;
    return -1;
  }
  Kernel fresh;
  fresh.others = KERNEL.others;
  KERNEL = fresh;
  return 7;
}

int fakeioctl(int fd, unsigned long request, void* arg) {
  EXPECT_EQ(fd, 7);
  auto* byte = static_cast<unsigned char*>(arg);
  char text[40];
  switch (request) {
    case PPEXCL: std::snprintf(text, sizeof text, "PPEXCL"); break;
    case PPCLAIM: std::snprintf(text, sizeof text, "PPCLAIM"); break;
    case PPRELEASE: std::snprintf(text, sizeof text, "PPRELEASE"); break;
    case PPWDATA: std::snprintf(text, sizeof text, "PPWDATA %02X", *byte); break;
    case PPWCONTROL: std::snprintf(text, sizeof text, "PPWCONTROL %02X", *byte); break;
    case PPRSTATUS: *byte = STATUS; std::snprintf(text, sizeof text, "PPRSTATUS"); break;
    case PPRDATA: *byte = 0x01; std::snprintf(text, sizeof text, "PPRDATA"); break;
    case PPRCONTROL: *byte = 0x0F; std::snprintf(text, sizeof text, "PPRCONTROL"); break;
    default: std::snprintf(text, sizeof text, "ioctl %lx", request); break;
  }
  call(text);
  int error = request == FAILING ? FAILERROR : kernelioctl(request);
  if (request == PPRELEASE && !error) KERNEL.claimed = false;
  if (error) {
    errno = error;
    return -1;
  }
  return 0;
}

int fakeclose(int fd) {
  EXPECT_EQ(fd, 7);
  call("close");
  return 0;
}

constexpr platform::PpdevOps FAKE = {fakeopen, fakeioctl, fakeclose};

class Ppdev : public ::testing::Test {
 protected:
  void SetUp() override {
    CALLS.clear();
    OPENERROR = 0;
    FAILING = 0;
    STATUS = 0x5F;
    KERNEL = Kernel{};
  }
  void TearDown() override { platform::cleariospace(); }
  using Calls = std::vector<std::string>;
};

TEST_F(Ppdev, RegistersReachTheSeamAsRawValues) {
  std::string reason;
  auto port = platform::PpdevPort::open(0, FAKE, reason);
  ASSERT_TRUE(port);
  EXPECT_EQ(CALLS, (Calls{"open /dev/parport0", "PPEXCL", "PPCLAIM"}));
  CALLS.clear();
  port->write(2, 0x0F);
  port->write(0, 0x01);
  port->write(1, 0x80);  // status is an input: nothing to write
  port->write(2, 0x05);
  EXPECT_EQ(port->read(1), 0x5F);
  EXPECT_EQ(port->read(0), 0x01);
  EXPECT_EQ(port->read(2), 0x0F);
  EXPECT_EQ(CALLS, (Calls{"PPWCONTROL 0F", "PPWDATA 01", "PPWCONTROL 05", "PPRSTATUS", "PPRDATA", "PPRCONTROL"}));
  FAILING = PPRSTATUS;
  FAILERROR = EIO;
  EXPECT_EQ(port->read(1), 0xFF);  // a port that stopped answering reads as none
  CALLS.clear();
  port.reset();
  EXPECT_EQ(CALLS, (Calls{"PPRELEASE", "close"}));
}

TEST_F(Ppdev, ARefusedOpenGivesItsReason) {
  const std::string head = "No se puede abrir /dev/parport1: ";
  const std::string inuse = head + "el puerto está en uso.\n"_cp +
                            "Lo tiene otro programa (otro velko) o el controlador de impresora lp.\n"
                            "Cierre ese programa, o descargue lp: sudo modprobe -r lp";
  const Calls refusedclaim = {"open /dev/parport1", "PPEXCL", "PPCLAIM", "close"};
  struct Case {
    const char* what;
    int openerror;
    std::vector<Other> others;
    std::string reason;
    Calls calls;
  } cases[] = {
      {"a user outside group lp", EACCES, {}, head + "permiso denegado\nAgregue su usuario al grupo lp.",
       {"open /dev/parport1"}},
      {"no such device file", ENOENT, {}, head + "no existe", {"open /dev/parport1"}},
      // The printer driver registers a device on every port it finds. The
      // exclusive claim is refused at once, never sleeps until a holder
      // (lp printing, another program) lets go.
      {"the printer driver lp loaded", 0, {{false, false}}, inuse, refusedclaim},
      {"lp or another program holding it", 0, {{false, true}}, inuse, refusedclaim},
      {"another program holding it exclusively", 0, {{true, true}}, inuse, refusedclaim},
  };
  for (const auto& c : cases) {
    CALLS.clear();
    OPENERROR = c.openerror;
    KERNEL.others = c.others;
    std::string reason;
    EXPECT_FALSE(platform::PpdevPort::open(1, FAKE, reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(CALLS, c.calls) << c.what;
  }
}

class RealPc : public Ppdev {
 protected:
  void SetUp() override {
    Ppdev::SetUp();
    root = maketempdir("proc-");
    addport(0, "888\t1912\n");
    addport(2, "632\t-1\n");
  }
  void TearDown() override {
    platform::stoprealpc();
    discard(root);
  }
  void addport(int n, const std::string& text) {
    std::string dir = root + "/sys/dev/parport/parport" + std::to_string(n);
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream(dir + "/base-addr") << text;
  }
  std::string root;
};

TEST_F(RealPc, LptTableFromTheKernelsPorts) {
  auto bases = platform::readlpttable(root);
  EXPECT_EQ(bases[0], 0x378);
  EXPECT_EQ(bases[1], std::nullopt);  // no parport1
  EXPECT_EQ(bases[2], 0x278);
  addport(1, "junk\n");
  EXPECT_EQ(platform::readlpttable(root)[1], std::nullopt);
  addport(1, "0\t0\n");  // a USB adapter's port
  EXPECT_EQ(platform::readlpttable(root)[1], 0);
  for (const auto& base : platform::readlpttable(root + "/none")) EXPECT_EQ(base, std::nullopt);
}

TEST_F(RealPc, APortTheKernelGivesBaseZeroIsDrivenOnceOpen) {
  addport(1, "0\t0\n");
  platform::startrealpc(root, FAKE, REST);
  EXPECT_TRUE(platform::lptpresent(2));
  EXPECT_EQ(platform::lptbase(2), 0);
  EXPECT_FALSE(platform::lptpresent(4));
  // Address 0 reaches nothing until the port there is open.
  outportb(0x0002, 0x0F);
  EXPECT_TRUE(CALLS.empty());
  std::string reason;
  ASSERT_TRUE(platform::openport(2, reason)) << reason;
  CALLS.clear();
  Port port(0);
  allpinslow(port);
  EXPECT_EQ(datain(port), 1);  // status 0x5F: Busy reads low, the line high
  EXPECT_EQ(CALLS, (Calls{"PPWCONTROL 0F", "PPWDATA 01", "PPRSTATUS"}));
}

TEST_F(RealPc, APortIsReachedOnlyOnceOpened) {
  platform::startrealpc(root, FAKE, REST);
  EXPECT_EQ(platform::lptbase(1), 0x378);
  EXPECT_EQ(platform::lptbase(2), 0);
  EXPECT_EQ(platform::lptbase(3), 0x278);
  outportb(0x37A, 0x0F);
  EXPECT_EQ(inportb(0x379), 0xFF);
  EXPECT_TRUE(CALLS.empty());

  std::string reason;
  ASSERT_TRUE(platform::openport(1, reason));
  EXPECT_TRUE(platform::openport(1, reason));  // once open, it stays open
  outportb(0x37A, 0x0B);
  outportb(0x378, 0x00);
  EXPECT_EQ(inportb(0x379), 0x5F);
  outportb(0x27A, 0x0F);  // LPT3 was not opened
  // The claim leaves control 0x0C (clock and data pins high) and the data
  // register as it was: the port is put at rest at once, pin 2 first.
  EXPECT_EQ(CALLS, (Calls{"open /dev/parport0", "PPEXCL", "PPCLAIM", "PPWDATA 01", "PPWCONTROL 0F", "PPWCONTROL 0B",
                          "PPWDATA 00", "PPRSTATUS"}));

  EXPECT_FALSE(platform::openport(2, reason));
  EXPECT_EQ(reason, std::string("No se puede abrir /dev/parport1: no existe el dispositivo"));
  OPENERROR = EACCES;
  EXPECT_FALSE(platform::openport(3, reason));
  EXPECT_NE(reason.find("\nAgregue su usuario al grupo lp."), std::string::npos);
  CALLS.clear();
  outportb(0x27A, 0x0F);
  EXPECT_TRUE(CALLS.empty());  // a port that did not open behaves like none
}

// A port named on the command line by its device file: a udev link, a port
// beyond the third. It is reached as LPT1, with no base address the kernel
// would give it.
TEST_F(RealPc, APortNamedByItsDeviceFile) {
  platform::startrealpc(root, FAKE, REST);
  const std::string device = root + "/programmer", link = root + "/link";
  std::ofstream(device) << "";
  ASSERT_EQ(symlink(device.c_str(), link.c_str()), 0);
  int n = 0;
  std::string reason;
  ASSERT_TRUE(platform::openportpath(link, n, reason)) << reason;
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(platform::lptpresent(1));
  EXPECT_EQ(platform::lptbase(1), 0);
  Port port(0);
  allpinslow(port);
  EXPECT_EQ(CALLS, (Calls{"open " + device, "PPEXCL", "PPCLAIM", "PPWDATA 01", "PPWCONTROL 0F", "PPWCONTROL 0F",
                          "PPWDATA 01"}));
  EXPECT_FALSE(platform::openportpath(root + "/none", n, reason));
  EXPECT_EQ(reason, "No se puede abrir " + root + "/none: no existe");
}

// However the program ends, the port is at rest before its release, the
// voltage off first in the control value last written, then data 0x01,
// then control 0x0F: never a change a signal caught half made, and nothing
// the port holds already.
TEST_F(RealPc, ThePortIsAtRestBeforeItsRelease) {
  const std::string release = "PPRELEASE\nclose\n";
  struct Case {
    const char* what;
    void (*drive)(Port&);
    int signal;         // the one that ends the run, 0: exit status 0
    std::string calls;  // after the claim
  } cases[] = {
      {"the lines never driven: at rest since the claim", [](Port&) {}, 0, release},
      {"the voltage on and the clock high",
       [](Port& port) {
         vppon(port);
         clockup(port);
       },
       0,
       "PPWCONTROL 0B\nPPWDATA 00\nPPWCONTROL 0A\n"
       "PPWCONTROL 0E\nPPWDATA 01\nPPWCONTROL 0F\n" + release},
      // The clock's rise is in the shadow but not yet written when the
      // signal is acted on: the voltage goes off with the clock low, as it was.
      {"a signal inside a line change",
       [](Port& port) {
         vppon(port);
         platform::PENDINGSIGNAL = SIGTERM;
         clockup(port);
       },
       SIGTERM, "PPWCONTROL 0B\nPPWDATA 00\nPPWCONTROL 0F\nPPWDATA 01\n" + release},
      // Registers written past the line driver, whose shutdown then has
      // nothing to do: the release puts the port at rest itself.
      {"the voltage on, the lines' shutdown not run",
       [](Port&) {
         outportb(0x37A, 0x0A);
         outportb(0x378, 0x00);
       },
       0, "PPWCONTROL 0A\nPPWDATA 00\nPPWCONTROL 0E\nPPWDATA 01\nPPWCONTROL 0F\n" + release},
  };
  // A fresh process for each, in which the lines were never touched before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : cases) {
    auto ended = [&c](int status) {
      return c.signal ? WIFSIGNALED(status) && WTERMSIG(status) == c.signal
                      : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_EXIT(
        {
          platform::startrealpc(root, FAKE, REST);
          std::string reason;
          platform::openport(1, reason);
          Port port(0x378);
          ECHO = true;
          c.drive(port);
          platform::exitprogram(0);
        },
        ended, "^" + c.calls + "$")
        << c.what;
  }
}

}  // namespace
