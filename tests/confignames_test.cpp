// --config's settings on the chips whose settings take their gputils
// header's names (fosc=intoscio is _FOSC_INTOSCIO): every choice of every
// setting, each in a word that names every setting, against the word gpasm
// assembles from the header's own symbols.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "chips/refused.h"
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
    if (row.layout == &LAYOUT16C84 || row.layout == &LAYOUT16F84) continue;  // the editor's names: osc, wdt, pwrt, cp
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
  EXPECT_EQ(rows, 21);
}

// The configuration symbols of the chip's gputils header, by name without
// the underscore, in lower case ("wdt_off"), with their values: the lines
// "_WDT_OFF EQU H'3FFB'" after its "Configuration Bits" heading, less the
// words' addresses (_CONFIG, _CONFIG1), the ID words' and the device ID's.
std::map<std::string, unsigned> headersymbols(const ChipRow& row) {
  std::ifstream in("/usr/share/gputils/header/p" + lower(row.name + 3) + ".inc");
  EXPECT_TRUE(in) << "the gputils header of " << row.name << " is missing (scripts/setup installs gputils)";
  std::map<std::string, unsigned> symbols;
  static const std::set<std::string> ADDRESSES = {"CONFIG", "CONFIG1", "CONFIG2", "IDLOC0", "IDLOC1",
                                                  "IDLOC2", "IDLOC3", "DEVID1"};
  bool config = false;
  for (std::string line; std::getline(in, line);) {
    config = config || line.find("Configuration Bits") != std::string::npos;
    std::istringstream fields(line);
    std::string name, equ, value;
    fields >> name >> equ >> value;
    bool symbol = name.size() > 1 && name[0] == '_' && equ == "EQU" && value.size() == 7 && value.rfind("H'", 0) == 0 &&
                  value.back() == '\'';
    if (!config || !symbol || ADDRESSES.count(name.substr(1))) continue;
    symbols[lower(name.substr(1))] = unsigned(std::stoul(value.substr(2, 4), nullptr, 16));
  }
  return symbols;
}

// Every other name the headers give a setting (_WDT_OFF, _XT_OSC, _CP_ALL,
// _DATA_CP_ON: 277 over the 21 chips) is taken, as the header's word;
// and velko takes no such name the header lacks.
TEST(ConfigNames, EveryOtherNameOfTheHeadersIsTheHeadersWord) {
  size_t aliases = 0;
  for (const ChipRow& row : CHIPS) {
    if (row.layout == &LAYOUT16C84 || row.layout == &LAYOUT16F84) continue;
    SCOPED_TRACE(row.name);
    const ConfigLayout& layout = *row.layout;
    std::map<std::string, unsigned> symbols = headersymbols(row);
    ASSERT_FALSE(symbols.empty());
    std::set<std::string> canonical;
    for (int f = 0; f < layout.count; ++f)
      for (int c = 0; c < layout.fields[f].count; ++c)
        canonical.insert(std::string(layout.fields[f].name) + "_" + layout.fields[f].choices[c].name);
    if (row.layout2)
      for (int f = 0; f < row.layout2->count; ++f)
        for (int c = 0; c < row.layout2->fields[f].count; ++c)
          canonical.insert(std::string(row.layout2->fields[f].name) + "_" + row.layout2->fields[f].choices[c].name);
    const word mask = memoryof(row, Kind::Config)->mask;
    for (const auto& [name, value] : symbols) {
      if (canonical.count(name)) continue;
      ++aliases;
      // The name with its last '_' as '=', as the README writes them
      // (wdt=off, data_cp=on), or as the header does.
      std::string item = name;
      if (size_t under = item.rfind('_'); under != std::string::npos) item[under] = '=';
      for (const std::string& spelled : {item, name}) {
        // The field the name sets is the one that may not be given again
        // beside it: every other field at its first choice, whose symbols
        // the header ANDs with this one.
        bool taken = false;
        for (int f = 0; f < layout.count && !taken; ++f) {
          std::string settings = spelled;
          unsigned expected = value;
          for (int g = 0; g < layout.count; ++g) {
            if (g == f) continue;
            const ConfigField& field = layout.fields[g];
            settings += std::string(",") + field.name + "=" + field.choices[0].name;
            expected &= symbols[std::string(field.name) + "_" + field.choices[0].name];
          }
          ConfigWords parsed;
          if (!parseconfig(row, settings, parsed)) continue;
          taken = true;
          EXPECT_EQ(parsed.value[0] & mask, expected & mask) << settings;
        }
        EXPECT_TRUE(taken) << spelled << " is not taken";
      }
    }
    // Each of velko's other names is a symbol of the header.
    for (int a = 0; a < layout.aliascount; ++a) {
      const ConfigAlias& alias = layout.aliases[a];
      const ConfigField* field = fieldnamed(layout, alias.field);
      ASSERT_NE(field, nullptr) << alias.name;
      for (int c = 0; c < field->count; ++c) {
        if (alias.choice && std::string(alias.choice) != field->choices[c].name) continue;
        std::string name = alias.choice ? alias.name : std::string(alias.name) + "_" + field->choices[c].name;
        EXPECT_EQ(symbols.count(name), 1u) << name << " is no symbol of the header";
      }
    }
  }
  EXPECT_EQ(aliases, 277u);
}

// The parts -d refuses are the enhanced mid-range processors gputils knows:
// each of gpasm -l's whose header puts the first configuration word at
// 0x8007 (the device ID beside it at 0x8006), and no other; each as -d may
// name it, and none a row of the chip table.
TEST(RefusedNames, EveryEnhancedMidRangePartGputilsKnowsAndNoOther) {
  RunOptions tool;
  tool.binary = toolpath("gpasm");
  ASSERT_NE(tool.binary, "") << "gpasm is missing (Debian package gputils; scripts/setup installs it)";
  Ran listed = runvelko({"-l"}, tool);
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::set<std::string> enhanced, processors;
  std::istringstream names(listed.out);
  for (std::string name; names >> name;) {
    if (name.size() < 2 || name[0] != 'p' || !std::isdigit(static_cast<unsigned char>(name[1]))) continue;
    processors.insert(name);
    std::ifstream header("/usr/share/gputils/header/" + name + ".inc");
    for (std::string line; std::getline(header, line);) {
      std::istringstream fields(line);
      std::string symbol, equ, value;
      fields >> symbol >> equ >> value;
      if ((symbol == "_CONFIG" || symbol == "_CONFIG1") && equ == "EQU" && value == "H'8007'") enhanced.insert(name);
    }
  }
  ASSERT_GT(processors.size(), 500u) << listed.out;
  std::set<std::string> refused;
  for (const char* name : REFUSED) refused.insert("p" + lower(name));
  EXPECT_EQ(refused, enhanced);
  for (const char* name : REFUSED)
    for (const std::string& spelled : {std::string(name), "PIC" + std::string(name), "p" + lower(name), lower(name)}) {
      EXPECT_STREQ(refusedchip(spelled.c_str()), name) << spelled;
      EXPECT_EQ(chipnamed(spelled.c_str()), nullptr) << spelled;
    }
  for (const ChipRow& row : CHIPS) EXPECT_EQ(refusedchip(row.name), nullptr) << row.name;
}

}  // namespace
