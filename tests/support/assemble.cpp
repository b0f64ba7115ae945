/*
 * Builds a small PIC assembly program for a chip, runs gpasm on it and hands back the path of the
 * HEX file. assemble() joins the source from the chip's name, size and EEPROM flag, with
 * configlines() giving the configuration part and lower() the file names, then writes it into the
 * directory and waits for the tool. A failing gpasm is recorded as a test failure, yet the path is
 * still returned.
 */
#include "support/assemble.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "support/run.h"

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string configlines(const TestChip& t, const std::string& fosc, const std::string& mclre, const std::string& cpd) {
  std::string name = t.name;
  if (name == "16F716") return "\t__CONFIG _FOSC_" + fosc + " & _WDTE_OFF & _PWRTE_ON & _BOREN_OFF & _CP_OFF\n";
  // The length test keeps the 16F87 itself out: its five characters match the prefix, but it needs
  // the two-word form further down.
  if (name.rfind("16F87", 0) == 0 && name.size() >= 6)  // 16F870-877, 16F873A-877A: no MCLRE
    return "\t__CONFIG _FOSC_" + fosc + " & _WDTE_OFF & _PWRTE_ON & _BOREN_OFF & _LVP_OFF & _CPD_" + cpd +
           " & _WRT_OFF & _DEBUG_OFF & _CP_OFF\n";
  std::string common =
      "_FOSC_" + fosc + " & _WDTE_OFF & _PWRTE_ON & _MCLRE_" + mclre + " & _BOREN_OFF & _LVP_OFF & _CPD_" + cpd;
  if (name == "16F87" || name == "16F88")
    return "\t__CONFIG _CONFIG1, " + common + " & _WRT_OFF & _DEBUG_OFF & _CCPMX_RB0 & _CP_OFF\n"
           "\t__CONFIG _CONFIG2, _FCMEN_OFF & _IESO_OFF\n";
  if (name == "16F818" || name == "16F819") return "\t__CONFIG " + common + " & _WRT_OFF & _DEBUG_OFF & _CCPMX_RB2 & _CP_OFF\n";
  return "\t__CONFIG " + common + " & _CP_OFF\n";
}

std::string assemble(const TempDir& dir, const TestChip& t, const std::string& fosc, const std::string& mclre,
                     const std::string& cpd) {
  char top[16];
  // The address of the last program word in hex: a size of 1024 gives 0x3FF, where the source then
  // puts its retlw.
  std::snprintf(top, sizeof top, "0x%X", unsigned(t.size - 1));
  std::string source = "\tLIST P=" + std::string(t.name) + "\n\t#include <p" + lower(t.name) + ".inc>\n" +
                       configlines(t, fosc, mclre, cpd) +
                       "\t__IDLOCS 0x1234\n"
                       "\tORG 0\n\tgoto start\n\tORG 4\n\tretfie\nstart\n"
                       "\tbsf STATUS, RP0\n\tclrf TRISB\n\tbcf STATUS, RP0\n"
                       "loop\n\tmovlw 0x55\n\tmovwf PORTB\n\tgoto loop\n"
                       "\tORG " + std::string(top) + "\n\tretlw 0x42\n" +
                       (t.eeprom ? "\tORG 0x2100\n\tDE \"VELKO\", 0\n" : "") + "\tEND\n";
  // For a 16F88 with XT, ON and OFF the name is 16f88-xt-on.
  std::string base = dir.path() + "/" + lower(t.name) + "-" + lower(fosc) + "-" + lower(mclre) + (cpd == "OFF" ? "" : "-cpd");
  dir.write(base.substr(dir.path().size() + 1) + ".asm", source);
  RunOptions tool;
  tool.binary = toolpath("gpasm");
  Ran r = Child({"-q", "-a", "inhx32", "-o", base + ".hex", base + ".asm"}, tool).wait();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return base + ".hex";
}
