// Where each port address leads, the LPT table, and the choice of PC.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc/io.h"
#include "platform/pc/iospace.h"
#include "platform/process/shutdown.h"
#include "sim/sim.h"
#include "start/pc.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

// Runs each test against a newly started simulated PC. The tests drive it through the same port
// calls as the real one, outportb and inportb, and check the result in the registers read back and
// in the simulator's clock, lines and trace. TearDown stops the simulator even where a test has
// already done so itself, so stopping twice must stay harmless.
class IoSpace : public ::testing::Test {
 protected:
  void SetUp() override { sim::startsim(); }
  void TearDown() override { sim::stopsim(); }
};

// LPT numbers count from 1 and the parport devices from 0, so LPT3 is /dev/parport2. A base of 0
// means no such port, and numbers outside the table, 0 and 4, give the same answer.
TEST_F(IoSpace, TheSimulatedPcHasTwoPorts) {
  EXPECT_EQ(platform::lptbase(1), 0x378);
  EXPECT_EQ(platform::lptbase(2), 0x278);
  EXPECT_EQ(platform::lptbase(3), 0);
  EXPECT_EQ(platform::lptbase(0), 0);
  EXPECT_EQ(platform::lptbase(4), 0);
  std::string reason;
  EXPECT_TRUE(platform::openport(1, reason));
  EXPECT_TRUE(platform::openport(2, reason));
  EXPECT_FALSE(platform::openport(3, reason));
  EXPECT_EQ(reason.rfind("No se puede abrir /dev/parport2: ", 0), 0u) << reason;
}

TEST_F(IoSpace, EachRegisterReachesItsDevice) {
  outportb(0x37A, 0x0F);
  EXPECT_EQ(inportb(0x37A), 0x0F);
  // Status bit 7 is the Busy line inverted: low reads as 1, giving 0xFF, and high as 0, giving
  // 0x7F.
  EXPECT_EQ(inportb(0x379), 0xFF);  // the PC drives the data line: Busy low
  outportb(0x37A, 0x05);
  EXPECT_EQ(inportb(0x379), 0x7F);  // released and pulled up
  outportb(0x378, 0x01);
  EXPECT_EQ(inportb(0x378), 0x01);
  outportb(0x27A, 0x0F);            // LPT2: nothing attached
  EXPECT_EQ(inportb(0x279), 0x7F);
  EXPECT_EQ(inportb(0x27A), 0x0F);
  outportb(0x61, 0x5D);
  EXPECT_EQ(inportb(0x61), 0x5D);
}

TEST_F(IoSpace, OtherAddressesReachNothing) {
  outportb(0x37A, 0x0F);
  // Tracing starts after the setup write, so a single entry would mean that a stray address had
  // reached the port.
  sim::settrace(true);
  for (word port : {0x0000, 0x0001, 0x0002, 0x037B, 0x0377, 0x03BC, 0x03BE, 0x0040, 0x0080, 0xFFFF}) {
    outportb(port, 0x00);  // would switch the voltage on at LPT1
    EXPECT_EQ(inportb(port), 0xFF) << port;
  }
  EXPECT_TRUE(sim::trace().empty());
  EXPECT_FALSE(sim::lines().vpp);
  EXPECT_EQ(inportb(0x37A), 0x0F);
}

// An access that reaches no device costs its microsecond too: four accesses, one of them to
// 0x1234, make 4000 ns. A trace entry bears the time before its own access is charged, hence t +
// 4000 for the first one traced and t + 5000 for the next.
TEST_F(IoSpace, EveryAccessTakesOneMicrosecond) {
  uint64_t t = sim::now();
  outportb(0x37A, 0x0F);
  inportb(0x379);
  inportb(0x1234);
  outportb(0x43, 0x80);
  EXPECT_EQ(sim::now() - t, 4000u);
  sim::settrace(true);
  // 0x0E differs from 0x0F only in bit 0, which the port inverts, so the clock line goes high.
  outportb(0x37A, 0x0E);
  inportb(0x379);
  ASSERT_EQ(sim::trace().size(), 2u);
  EXPECT_EQ(sim::trace()[0].ns, t + 4000);
  EXPECT_EQ(sim::trace()[1].ns, t + 5000);
  EXPECT_TRUE(sim::trace()[0].lines.clock);
  sim::cleartrace();
  EXPECT_TRUE(sim::trace().empty());
}

TEST_F(IoSpace, BeforeAnyPcIsStartedNothingAnswers) {
  sim::stopsim();
  for (word port : {0x42, 0x43, 0x61, 0x378, 0x379, 0x37A}) {
    outportb(port, 0);
    EXPECT_EQ(inportb(port), 0xFF);
  }
  EXPECT_EQ(platform::lptbase(1), 0);
  std::string reason;
  EXPECT_FALSE(platform::openport(1, reason));
}

// Each block runs in a child process, so the pending signal never reaches the other tests. exit(0)
// is reached only if the access ignored the signal, and then the expectation fails.
TEST_F(IoSpace, ATerminationSignalEndsTheRunAtTheNextAccess) {
  EXPECT_EXIT(
      {
        platform::PENDINGSIGNAL = SIGTERM;
        inportb(0x379);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(
      {
        platform::PENDINGSIGNAL = SIGINT;
        outportb(0x37A, 0x0B);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(StartPc, VksimChoosesTheSimulatedPcWithVkchipAsItsType) {
  TempDir scratch;
  std::string dir = scratch.path(), file = dir + "/chip.hex";
  setenv("VKSIM", file.c_str(), 1);
  setenv("VKCHIP", "16f83", 1);
  startpc();
  EXPECT_TRUE(sim::simrunning());
  EXPECT_EQ(sim::chip().type(), sim::ChipType::PIC16F83);
  EXPECT_EQ(platform::lptbase(1), 0x378);
  unsetenv("VKCHIP");
  startpc();
  EXPECT_EQ(sim::chip().type(), sim::ChipType::PIC16F84);

  // A word a 16F83 lacks, a type that is none: one line, status 2, the file
  // as it was.
  const std::string text = ":02040000FF3FBC\n:00000001FF\n";
  std::ofstream(file) << text;
  setenv("VKCHIP", "16F83", 1);
  EXPECT_EXIT(startpc(), ::testing::ExitedWithCode(2),
              "^velko: archivo del chip " + file + ": linea 1: la palabra 0x0200 esta fuera del PIC16F83\n$");
  setenv("VKCHIP", "16F887", 1);
  EXPECT_EXIT(startpc(), ::testing::ExitedWithCode(2),
              "^velko: VKCHIP=16F887: no es un tipo de PIC \\(" + typelist(", ", " o ") + "\\)\n$");
  std::ifstream in(file);
  std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, text);

  // A chip file that could not be written back: its folder is missing.
  unsetenv("VKCHIP");
  const std::string lost = dir + "/missing/chip.hex";
  setenv("VKSIM", lost.c_str(), 1);
  EXPECT_EXIT(startpc(), ::testing::ExitedWithCode(2),
              "^velko: archivo del chip " + lost + ": no se puede escribir: no existe\n$");

  // A FIFO is refused at once: opened, it would block the start.
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("VKSIM", fifo.c_str(), 1);
  EXPECT_EXIT(startpc(), ::testing::ExitedWithCode(2), "^velko: archivo del chip " + fifo + ": no es un archivo regular\n$");
  std::remove(fifo.c_str());

  // Without VKSIM, or with it empty: the real PC, whose timer runs on its
  // own clock.
  setenv("VKSIM", "", 1);
  startpc();
  EXPECT_FALSE(platform::IO.bustime);
  outportb(0x61, 0x03);
  EXPECT_EQ(inportb(0x61), 0x03);
  unsetenv("VKSIM");
  unsetenv("VKCHIP");
}

}  // namespace
