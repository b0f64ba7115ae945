// gputils' gpdasm as the judge of the command line's read: a file written
// onto the chip and read back gives the same disassembly as the file itself.
// The read holds the whole chip; srecord's srec_cat cuts it to the places
// the file has data before gpdasm lists it. (An address of gpdasm's listing
// does not name one place: beyond the EEPROM's first 32 words it shows two
// bytes under one address.)
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/run.h"
#include "support/samples.h"
#include "support/tempdir.h"

namespace {

// gpdasm's listing of a HEX file, one string per line ("0000:  2805  goto ...").
std::vector<std::string> listing(const std::string& gpdasm, const std::string& processor, const std::string& file) {
  RunOptions tool;
  tool.binary = gpdasm;
  Ran r = Child({"-p", processor, file}, tool).wait();
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(Gpdasm, AChipReadBackDisassemblesLikeTheFileWrittenOntoIt) {
  const std::string gpdasm = toolpath("gpdasm"), srec_cat = toolpath("srec_cat");
  ASSERT_NE(gpdasm, "") << "gpdasm is missing (Debian package gputils; scripts/setup installs it)";
  ASSERT_NE(srec_cat, "") << "srec_cat is missing (Debian package srecord; scripts/setup installs it)";
  std::vector<Sample> cases;
  for (const Sample& s : samples())
    if (s.name.find("protected") == std::string::npos) cases.push_back(s);  // protection reads as 0
  for (const Sample& c : cases) {
    SCOPED_TRACE(c.name + " on " + c.type.name);
    TempDir dir;
    const std::string file = dir.write(c.name, c.text), back = dir.path() + "/back.hex";
    RunOptions options;
    options.env = {{"VKSIM", dir.path() + "/chip.hex"}, {"VKCHIP", c.type.name}};
    Ran r = runvelko({"write", "-q", "-d", c.type.name, file}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = runvelko({"read", "-q", "-d", c.type.name, back}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::string within = dir.path() + "/within.hex";
    RunOptions tool;
    tool.binary = srec_cat;
    r = Child({back, "-intel", "-crop", "-within", file, "-intel", "-o", within, "-intel"}, tool).wait();
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string processor = std::string("p") + c.type.name;
    std::vector<std::string> original = listing(gpdasm, processor, file);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(listing(gpdasm, processor, within), original);
  }
}

}  // namespace
