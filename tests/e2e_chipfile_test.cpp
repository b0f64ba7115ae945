// The simulated chip's file over a whole run: one run at a time on it, and
// a save that fails while the program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e.h"
#include "support/pty.h"
#include "support/tempdir.h"

namespace {

const std::string BLINK = std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex";

// A second run on the chip file, refused at start.
void refused(const std::string& chipfile) {
  PtyOptions options;
  options.env["VKSIM"] = chipfile;
  options.stderrfile = true;
  PtySession second(options);
  EXPECT_EQ(second.waitexit(), 2);
  EXPECT_EQ(second.errors(), "velko: archivo del chip " + chipfile + ": en uso por otra ejecución de velko\n");
  EXPECT_EQ(second.output().find("Encienda"), std::string::npos);  // no screen came
}

TEST(ChipFileRuns, ASecondRunOnTheSameChipIsRefusedAtStart) {
  PtyOptions options;
  options.stderrfile = true;
  PtySession first(options);
  ASSERT_TRUE(tomenu(first));
  refused(first.chipfile());  // no chip file yet
  ASSERT_TRUE(loadandprogram(first, BLINK));
  refused(first.chipfile());  // the file the first run saved
  std::string saved = readfile(first.chipfile());
  EXPECT_EQ(leave(first), 0);
  EXPECT_EQ(first.errors(), "");
  EXPECT_EQ(readfile(first.chipfile()), saved);

  // Once the first has ended, the chip is free.
  options.env["VKSIM"] = first.chipfile();
  PtySession next(options);
  ASSERT_TRUE(tomenu(next));
  EXPECT_EQ(leave(next), 0);
}

TEST(ChipFileRuns, ASaveThatFailsLaterIsSaidAtOnceAndTheRunEndsWithStatusTwo) {
  TempDir folder;
  const std::string chipfile = folder.path() + "/chip.hex";
  PtyOptions options;
  options.env["VKSIM"] = chipfile;
  options.stderrfile = true;
  PtySession s(options);
  ASSERT_TRUE(tomenu(s));
  std::filesystem::remove_all(folder.path());  // the folder removed while the program runs
  ASSERT_TRUE(loadandprogram(s, BLINK));  // the screens as ever
  const std::string failed = "velko: archivo del chip " + chipfile + ": no se puede escribir: no existe\n";
  EXPECT_EQ(s.errors(), failed);  // said while the program still runs
  EXPECT_EQ(leave(s), 2);
  EXPECT_EQ(s.errors(), failed + failed.substr(0, failed.size() - 1) + "; se pierden los últimos cambios del PIC\n");
}

}  // namespace
