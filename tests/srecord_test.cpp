// srecord's srec_cmp, a reader nobody here wrote, as the judge of the chip
// file: each file the end-to-end tests program, programmed through the
// command line and through a session at the terminal, is in the chip word
// for word within the file's own address ranges. Between and beyond them
// the two front ends differ (the session writes the gaps as 0, the command
// line leaves them erased), and srec_cmp is not asked about them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

// "" when srec_cmp finds the chip, cut to the places the file has data,
// the same as the file; else what it says of them.
std::string compare(const std::string& srec_cmp, const std::string& chip, const std::string& file) {
  RunOptions tool;
  tool.binary = srec_cmp;
  std::vector<std::string> args = {chip, "-intel", "-crop", "-within", file, "-intel", file, "-intel"};
  Ran r = Child(args, tool).wait();
  if (r.status == 0 && r.err.empty()) return "";
  // -verbose says where they differ (its own status does not count a
  // place only one of them has).
  args.push_back("-verbose");
  Ran detail = Child(args, tool).wait();
  return "status " + std::to_string(r.status) + ": " + r.err + detail.out + detail.err;
}

bool hasconfig(const std::string& text) {
  std::map<unsigned, unsigned> words;
  std::string problem;
  return hexwords(text, words, problem) && words.count(CONFIGADDR);
}

TEST(Srecord, EachProgrammedFileIsInTheChipWithinItsOwnRanges) {
  const std::string srec_cmp = toolpath("srec_cmp");
  ASSERT_NE(srec_cmp, "") << "srec_cmp is missing (Debian package srecord; scripts/setup installs it)";
  const std::vector<Sample> files = samples();
  std::vector<std::thread> sessions;
  for (const Sample& f : files) {
    sessions.emplace_back([&srec_cmp, &f] {
      SCOPED_TRACE(f.name + " on " + f.type.name);
      TempDir dir;
      const std::string file = dir.write(f.name, f.text);

      RunOptions options;
      options.env = {{"VKSIM", dir.path() + "/chip.hex"}, {"VKCHIP", f.type.name}};
      Ran r = runvelko({"write", "-q", "-d", f.type.name, file}, options);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(compare(srec_cmp, dir.path() + "/chip.hex", file), "") << "command line";
      if (!f.type.key) return;  // the device menu programs the 16F84 family alone

      PtyOptions session;
      session.env["VKCHIP"] = f.type.name;
      session.stderrfile = true;
      PtySession s(session);
      ASSERT_TRUE(tomenu(s, f.type.key)) << s.output();
      ASSERT_TRUE(loadandprogram(s, file, !hasconfig(f.text))) << s.output();
      EXPECT_EQ(leave(s), 0);
      EXPECT_EQ(s.errors(), "");
      EXPECT_EQ(compare(srec_cmp, s.chipfile(), file), "") << "session";
    });
  }
  for (auto& t : sessions) t.join();
}

// srec_cat writes records as long as -obs asks, up to the 255 data bytes
// the format allows: the command line takes each of them whole.
TEST(Srecord, TheCommandLineTakesSrecCatsLongRecords) {
  const std::string srec_cat = toolpath("srec_cat");
  ASSERT_NE(srec_cat, "") << "srec_cat is missing (Debian package srecord; scripts/setup installs it)";
  const auto words = everyword();
  for (const char* obs : {"64", "255"}) {
    SCOPED_TRACE(std::string("-obs=") + obs);
    Bench b(testchip("16F84"));
    const std::string in = b.file("in.hex", hexfile(words)), out = b.dir.path() + "/long.hex";
    RunOptions tool;
    tool.binary = srec_cat;
    Ran made = Child({in, "-intel", "-o", out, "-intel", std::string("-obs=") + obs}, tool).wait();
    ASSERT_EQ(made.status, 0) << made.err;
    // The records are as long as asked: the test is about them.
    char longest[8];
    std::snprintf(longest, sizeof longest, "\n:%02X", unsigned(std::stoi(obs)));
    ASSERT_NE(("\n" + readfile(out)).find(longest), std::string::npos) << readfile(out);
    Ran r = b.run({"write", "-q", "-d", "16F84", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(chipdiff(b.chip(), written(words, 1024)), "");
  }
}

}  // namespace
