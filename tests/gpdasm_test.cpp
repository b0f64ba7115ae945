// gputils' gpdasm as the judge of the command line's read: a file written
// onto the chip and read back gives the same disassembly as the file itself.
// The read holds the whole chip; srecord's srec_cat cuts it to the places
// the file has data before gpdasm lists it. (An address of gpdasm's listing
// does not name one place: beyond the EEPROM's first 32 words it shows two
// bytes under one address.)
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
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

// The cells of a listing's section, by address: its lines "0010  2805 ..."
// and its folded runs "0018-03FF  3FFF", up to the next heading.
std::map<unsigned, unsigned> section(const std::string& text, const std::string& heading) {
  std::map<unsigned, unsigned> cells;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line != heading) {
  }
  while (std::getline(in, line) && std::isxdigit(static_cast<unsigned char>(line[0]))) {
    unsigned first = unsigned(std::stoul(line.substr(0, 4), nullptr, 16)), last = first;
    if (line[4] == '-') last = unsigned(std::stoul(line.substr(5, 4), nullptr, 16));
    std::istringstream values(line.substr(line.find("  ") + 2));
    std::string value;
    for (unsigned at = first; values >> value && value.size() <= 4 && std::isxdigit(value[0]); ++at)
      cells[at] = unsigned(std::stoul(value, nullptr, 16));
    for (unsigned at = first + 1; at <= last; ++at) cells[at] = cells[first];
  }
  return cells;
}

// The listing of a chip read back and of the file written onto it are the
// same; its program words are those gpdasm lists for the file (erased where
// it lists none), its ID words, configuration word and EEPROM bytes those
// of the chip file.
TEST(Gpdasm, AListingShowsTheWordsGpdasmListsAndTheChipFileHolds) {
  const std::string gpdasm = toolpath("gpdasm");
  ASSERT_NE(gpdasm, "") << "gpdasm is missing (Debian package gputils; scripts/setup installs it)";
  for (const Sample& c : samples()) {
    if (c.name.find("protected") != std::string::npos) continue;  // protection reads as 0
    SCOPED_TRACE(c.name + " on " + c.type.name);
    TempDir dir;
    const std::string file = dir.write(c.name, c.text), chipfile = dir.path() + "/chip.hex";
    RunOptions options;
    options.env = {{"VKSIM", chipfile}, {"VKCHIP", c.type.name}};
    ASSERT_EQ(runvelko({"write", "-q", "-d", c.type.name, file}, options).status, 0);
    Ran read = runvelko({"read", "--format", "list", "-d", c.type.name, "-"}, options);
    ASSERT_EQ(read.status, 0) << read.err;
    Ran shown = runvelko({"show", "-d", c.type.name, file});  // no VKSIM: no PC at all
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, read.out);
    EXPECT_EQ(read.out.rfind(std::string("PIC") + c.type.name + "\nMemoria de programa\n", 0), 0u) << read.out;

    std::map<unsigned, unsigned> program = section(read.out, "Memoria de programa");
    ASSERT_EQ(program.size(), unsigned(c.type.size)) << read.out;
    std::map<unsigned, unsigned> listed;
    for (const std::string& line : listing(gpdasm, std::string("p") + c.type.name, file)) {
      unsigned address = unsigned(std::stoul(line.substr(0, line.find(':')), nullptr, 16));
      if (address < unsigned(c.type.size)) listed[address] = unsigned(std::stoul(line.substr(line.find(':') + 3, 4), nullptr, 16));
    }
    ASSERT_FALSE(listed.empty());
    for (const auto& [address, value] : program)
      EXPECT_EQ(value, listed.count(address) ? listed[address] : 0x3FFFu) << std::hex << address;

    ChipImage chip;
    std::string problem;
    ASSERT_TRUE(readchip(chipfile, c.type, chip, problem)) << problem;
    std::map<unsigned, unsigned> eeprom = section(read.out, "EEPROM");
    ASSERT_EQ(eeprom.size(), chip.eeprom.size()) << read.out;
    for (unsigned i = 0; i < chip.eeprom.size(); ++i) EXPECT_EQ(eeprom[0x2100 + i], chip.eeprom[i]) << i;
    char id[40], config[64];
    std::snprintf(id, sizeof id, "\nID  %04X %04X %04X %04X\n", chip.id[0], chip.id[1], chip.id[2], chip.id[3]);
    std::snprintf(config, sizeof config, "\nPalabra de configuración  %04X\n  Oscilador: ", chip.config);
    EXPECT_NE(read.out.find(id), std::string::npos) << read.out;
    EXPECT_NE(read.out.find(config), std::string::npos) << read.out;
  }
  // The characters of the EEPROM's bytes, a dot for those that are none.
  Ran blink = runvelko({"show", "-d", "16F84", VELKO_SOURCE_DIR "/examples/blink.hex"});
  EXPECT_NE(blink.out.find("\n2100  56 45 4C 4B 4F 00 FF FF FF FF FF FF FF FF FF FF  VELKO...........\n"
                           "2110-213F  FF\n"),
            std::string::npos)
      << blink.out;
  EXPECT_NE(blink.out.find("\n0010  008C 0000 0B8C 2811 0B8D 280F 0008 3FFF\n0018-03FF  3FFF\nID  "), std::string::npos)
      << blink.out;
}

}  // namespace
