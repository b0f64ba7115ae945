// File names as users type them at "Archivo a cargar: ", and files that are
// no HEX files at all: the messages on the screen, the way back to the menu,
// and the name the header shows afterwards.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/pty.h"
#include "support/tempdir.h"

namespace {

std::string summary(int p, int c, int i, int d) {
  char text[512];
  std::snprintf(text, sizeof text,
                "Memoria de programa cargada:        %5d word(s)\n"
                "Configuración cargada:              %5d word(s)\n"
                "Memoria de Identificación cargada:  %5d word(s)\n"
                "Memoria de datos cargada:           %5d byte(s)\n",
                p, c, i, d);
  return text;
}

std::string noconfig() {
  return "Cuidado: el archivo HEX no contenía la palabra de configuración.\n"
         "\n"
         "La siguienta configuración será usada:\n"
         "\n"
         "  Oscilador RC\n"
         "  Watchdog timer desactivado\n"
         "  Power-up timer activado\n"
         "  Sin protección de código\n"
         "\n"
         "Puede especificar otra configuración en el assembler o en el menú.\n" +
         KEYPROMPT;
}

// CP437 text as a UTF-8 terminal shows it.
std::string utf8(const std::string& cp437) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  std::string out(cp437.size() * 4, '\0');
  char* in = const_cast<char*>(cp437.data());
  char* op = out.data();
  size_t il = cp437.size(), ol = out.size();
  iconv(cd, &in, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Bytes of no text at all, from a fixed sequence: lines of 0 to 300 bytes
// of any value but a line end, a carriage return, Ctrl-Z and the colon.
std::string garbage(const std::string& start) {
  std::string out = start;
  uint32_t x = 12345;
  auto next = [&] {
    x = x * 1103515245u + 12345u;
    return (x >> 16) & 0x7FFF;
  };
  for (int line = 0; line < 40; ++line) {
    unsigned length = next() % 301;
    for (unsigned i = 0; i < length; ++i) {
      char c;
      do c = char(next() & 0xFF);
      while (c == '\n' || c == '\r' || c == 0x1A || c == ':');
      out += c;
    }
    out += '\n';
  }
  return out;
}

// What the reader says of each line of such a file: it reads at most 254
// bytes at a time, cuts each piece at its first control character and
// shows at most 40 characters of it.
std::string skipped(const std::string& bytes) {
  std::string out;
  for (size_t pos = 0; pos < bytes.size();) {
    size_t end = pos;
    while (end < bytes.size() && end - pos < 254 && bytes[end] != '\n') ++end;
    if (end < bytes.size() && end - pos < 254) ++end;  // the line end comes with it
    std::string line = bytes.substr(pos, end - pos);
    pos = end;
    size_t cut = 0;
    while (cut < line.size() && static_cast<unsigned char>(line[cut]) >= 0x20) ++cut;
    out += "Línea Invalida (omitida): '" + utf8(line.substr(0, std::min<size_t>(cut, 40))) + "'...\n";
  }
  return out;
}

std::string blinktext() { return readfile(std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex"); }

// A file of tens of megabytes: the whole chip written over and over, each
// time with other values; the last time counts.
ChipImage pass(int p) {
  ChipImage chip = erasedchip(1024);
  for (unsigned i = 0; i < 1024; ++i) chip.program[i] = (unsigned(p) * 7 + i * 3) & 0x3FFF;
  for (unsigned i = 0; i < 4; ++i) chip.id[i] = unsigned(p + int(i)) & 0x3FFF;
  chip.config = 0x3FF1;
  for (unsigned i = 0; i < 64; ++i) chip.eeprom[i] = unsigned(p + int(i)) & 0xFF;
  return chip;
}
constexpr int PASSES = 5000;

void writelarge(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int p = 0; p < PASSES; ++p) {
    std::string text = chiptext(pass(p));
    out << text.substr(0, text.size() - std::string(":00000001FF\n").size());
  }
  out << ":00000001FF\n";
}

struct Case {
  std::string what;
  std::string typed;  // UTF-8, as typed
  // The load screen below "Archivo a cargar: " and the typed line, then the
  // screens that follow it, each acknowledged with a key.
  std::string loadscreen;
  std::vector<std::string> more;
  std::string fname;  // what the header shows afterwards
  bool asanother = false;  // run as a user who cannot read the file
  bool verify = false;     // the chip file holds the last pass of the large file
};

void run(const Case& c, const std::string& cwd) {
  SCOPED_TRACE(c.what);
  PtyOptions options;
  options.cwd = cwd;
  options.stderrfile = true;
  if (c.asanother) {
    options.user = getuid() == 0 ? 65534 : long(getuid());
    // The build may lie where that user cannot reach it: a copy beside
    // the files.
    options.binary = cwd + "/velko";
  }
  if (c.verify) options.chip = chiptext(pass(PASSES - 1));
  PtySession s(options);
  ASSERT_TRUE(tomenu(s)) << s.output() << s.errors();
  std::string version = versionline(s.shown());
  ASSERT_NE(version, "");
  ASSERT_TRUE(tofileprompt(s));
  s.type(c.typed + "\r");
  std::string screen = header(version, 1, "PIC16F84", "") + "Archivo a cargar: " + c.typed + "\n" + c.loadscreen;
  EXPECT_EQ(shownafter(s, "continuar...\n", 60000), PtySession::rendered(screen));
  for (const std::string& next : c.more) {
    s.type(" ");
    EXPECT_EQ(shownafter(s, "continuar...\n"), header(version, 1, "PIC16F84", c.fname) + next);
  }
  s.type(" ");
  std::string top = header(version, 1, "PIC16F84", c.fname);
  EXPECT_EQ(shownafter(s, "Su Elección (C,E,B,P,V,A,S): "), top + menutext());
  if (c.verify) {
    s.type("v");
    ASSERT_TRUE(s.waitfor("continuar...\n"));
    EXPECT_NE(s.shown().find("Memoria de datos: verificando...\nProgramación completa."), std::string::npos)
        << s.shown();
    s.type(" ");
    ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  }
  EXPECT_EQ(leave(s), 0);
  EXPECT_EQ(s.errors(), "");
}

TEST(FileNames, AsUsersTypeThemAndFilesThatAreNoHexFiles) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);  // another user reaches the files by name
  const std::string blink = blinktext();
  const std::string loaded = summary(23, 1, 4, 6) + "Carga completa.\n" + KEYPROMPT;
  const std::string empty = summary(0, 0, 0, 0) + "Carga completa.\n" + KEYPROMPT;
  const std::string notopen = "No se puede abrir el archivo.\n" + KEYPROMPT;

  const std::string blanks = "  blink with blanks  .hex  ";
  dir.write(blanks, blink);
  const std::string longname = std::string(250, 'n') + ".hex";  // 254 characters
  dir.write(longname, blink);
  dir.write("canción.hex", blink);
  dir.write("São €.hex", blink);
  std::filesystem::create_directory(dir.path() + "/adir");
  chmod(dir.write("secret.hex", blink).c_str(), 0);
  const std::string noise = garbage("");
  dir.write("noise.hex", noise);
  const std::string colon = garbage(":");
  dir.write("colon.hex", colon);
  dir.write("empty.hex", "");
  writelarge(dir.path() + "/big.hex");
  std::filesystem::copy_file(VELKO_BINARY, dir.path() + "/velko");

  std::string colonline = colon.substr(0, colon.find('\n'));
  size_t cut = 0;
  while (cut < colonline.size() && static_cast<unsigned char>(colonline[cut]) >= 0x20) ++cut;
  colonline = utf8(colonline.substr(0, std::min<size_t>(cut, 40)));
  const std::string undecodable =
      "No se puede decodificar la línea:  '" + colonline + "'...\n" + "No se pudo encontrar el archivo.\n" + KEYPROMPT;

  std::vector<Case> cases = {
      {"blanks kept", blanks, loaded, {}, blanks},
      {"254 characters", longname, loaded, {}, longname},
      {"more than 254: the rest is thrown away", longname + std::string(46, 's'), loaded, {}, longname},
      {"typed in UTF-8", "canción.hex", loaded, {}, "canción.hex"},
      // Opened by the bytes typed; the header shows what CP437 has.
      {"characters CP437 lacks", "São €.hex", loaded, {}, "S?o ?.hex"},
      {"a directory", "adir", notopen, {}, ""},
      {"a missing file", "missing.hex", notopen, {}, ""},
      {"an empty name", "", notopen, {}, ""},
      {"no read permission", "secret.hex", notopen, {}, "", true},
      {"binary garbage", "noise.hex", skipped(noise) + empty, {noconfig()}, "noise.hex"},
      // A load that fails goes on below its messages with "Carga completa.",
      // then the default configuration's warning.
      {"binary garbage after a colon", "colon.hex", undecodable,
       {"Archivo a cargar: colon.hex\n" + undecodable + "Carga completa.\n" + KEYPROMPT, noconfig()}, ""},
      {"an empty file", "empty.hex", empty, {noconfig()}, "empty.hex"},
      {"/dev/null", "/dev/null", empty, {noconfig()}, "/dev/null"},
      {"tens of megabytes", "big.hex", summary(1024, 1, 4, 64) + "Carga completa.\n" + KEYPROMPT, {}, "big.hex",
       false, true},
  };
  // Root reads any file: the program then runs as nobody. Anyone else
  // cannot read a file of mode 0 of their own, unless the system says so.
  if (getuid() != 0 && access((dir.path() + "/secret.hex").c_str(), R_OK) == 0) {
    std::erase_if(cases, [](const Case& c) { return c.asanother; });
    std::printf("no read permission: not tried, the file is readable anyway\n");
  }
  std::vector<std::thread> sessions;
  for (const Case& c : cases) sessions.emplace_back(run, std::cref(c), dir.path());
  for (auto& t : sessions) t.join();
}

TEST(FileNames, ALoadThatNeverEndsGivesWayToCtrlC) {
  // /dev/zero is an endless run of empty lines; a FIFO never opens.
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  auto interrupt = [&](const std::string& name, const std::string& shown) {
    SCOPED_TRACE(name);
    PtyOptions options;
    options.stderrfile = true;
    PtySession s(options);
    ASSERT_TRUE(tomenu(s));
    ASSERT_TRUE(tofileprompt(s));
    s.type(name + "\r");
    ASSERT_TRUE(s.waitfor(name + "\n" + shown));
    // The load never ends by itself: only Ctrl-C ends the program.
    s.type("\x03");
    EXPECT_EQ(s.waitexit(3000), 130);
    EXPECT_EQ(s.signalled(), SIGINT);
    EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
    EXPECT_EQ(s.errors(), "");
  };
  std::thread zero(interrupt, "/dev/zero", "Línea Invalida (omitida): ''...\nLínea Invalida (omitida): ''...\n");
  std::thread fifo(interrupt, dir.path() + "/fifo", "");
  zero.join();
  fifo.join();
}

TEST(FileNames, TypedAheadOfThePrompt) {
  // The menu key, the name and Enter at once, before the program has put
  // the terminal into line mode: the Enter comes as a carriage return.
  PtyOptions options;
  options.stderrfile = true;
  PtySession s(options);
  ASSERT_TRUE(tomenu(s));
  s.type("c" + std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex\r");
  ASSERT_TRUE(s.waitfor("Carga completa.\n")) << s.output();
  EXPECT_NE(s.shown().find(summary(23, 1, 4, 6)), std::string::npos) << s.shown();
  ASSERT_TRUE(s.waitfor("Presione una tecla para continuar...\n"));
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  EXPECT_NE(s.shown().find("PIC16F84   " + std::string(VELKO_SOURCE_DIR) + "/examples/blink.hex\n"),
            std::string::npos);
  EXPECT_EQ(leave(s), 0);
  EXPECT_EQ(s.errors(), "");
}

}  // namespace
