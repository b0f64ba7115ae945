// --config's settings on the chips whose settings take their gputils
// header's names (fosc=intoscio is _FOSC_INTOSCIO): every choice of every
// setting, each in a word that names every setting, against the word gpasm
// assembles from the header's own symbols.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "cli/cli.h"
#include "support/e2e.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One word to compare: the settings velko is given, and the symbols gpasm
// ANDs for the same.
struct Word {
  std::string settings, symbols;
  int which;  // 0: the first configuration word, 1: the second
};

// Every choice of every field, the other fields at their first choice.
std::vector<Word> words(const ConfigLayout& layout, int which) {
  std::vector<Word> out;
  const std::string prefix = which ? "config2:" : "";
  for (int f = 0; f < layout.count; ++f)
    for (int c = 0; c < layout.fields[f].count; ++c) {
      Word w{"", "", which};
      for (int g = 0; g < layout.count; ++g) {
        const ConfigField& field = layout.fields[g];
        const ConfigChoice& choice = field.choices[g == f ? c : 0];
        w.settings += (w.settings.empty() ? "" : ",") + prefix + field.name + "=" + choice.name;
        w.symbols += (w.symbols.empty() ? "" : " & ") + ("_" + upper(field.name) + "_" + upper(choice.name));
      }
      out.push_back(w);
    }
  return out;
}

TEST(ConfigNames, EveryChoiceIsTheWordGpasmAssemblesFromTheHeadersSymbols) {
  ASSERT_NE(toolpath("gpasm"), "") << "gpasm is missing (Debian package gputils; scripts/setup installs it)";
  TempDir dir;
  int rows = 0;
  for (const ChipRow& row : CHIPS) {
    if (row.family == Family::PIC16F84) continue;  // the editor's names: osc, wdt, pwrt, cp
    SCOPED_TRACE(row.name);
    ++rows;
    std::vector<Word> all = words(*row.layout, 0);
    if (row.layout2)
      for (const Word& w : words(*row.layout2, 1)) all.push_back(w);
    // One DW a word, in program memory from 0.
    std::string part = lower(std::string(row.name + 3));
    std::string source = "\tLIST P=" + std::string(row.name + 3) + "\n\t#include <p" + part + ".inc>\n\tORG 0\n";
    for (const Word& w : all) source += "\tDW " + w.symbols + "\n";
    source += "\tEND\n";
    std::string asmfile = dir.write(part + ".asm", source), hexfile = dir.path() + "/" + part + ".hex";
    RunOptions assembler;
    assembler.binary = toolpath("gpasm");
    Ran gpasm = runvelko({"-q", "-o", hexfile, asmfile}, assembler);
    ASSERT_EQ(gpasm.status, 0) << gpasm.out << gpasm.err;
    std::map<unsigned, unsigned> assembled;
    std::string problem;
    ASSERT_TRUE(hexwords(readfile(hexfile), assembled, problem)) << problem;
    ASSERT_EQ(assembled.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      const Word& w = all[i];
      ConfigWords parsed;
      ASSERT_TRUE(parseconfig(row, w.settings, parsed)) << w.settings;
      EXPECT_TRUE(parsed.given[w.which]) << w.settings;
      const ChipMemory* config = memoryof(row, Kind::Config) + w.which;
      EXPECT_EQ(parsed.value[w.which] & config->mask, assembled[unsigned(i)] & config->mask) << w.settings;
      // And the listing's decoding names the same choices back.
      if (w.which == 0) {
        EXPECT_TRUE(validword(*row.layout, parsed.value[0])) << w.settings;
      }
    }
  }
  EXPECT_EQ(rows, 8);
}

}  // namespace
