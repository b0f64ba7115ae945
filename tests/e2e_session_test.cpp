// The whole program as a user meets it: one session through every command
// of the main menu, on each chip type and each way of choosing the port,
// with the screens as a UTF-8 terminal shows them and the chip file read
// back afterwards.
#include <gtest/gtest.h>

#include <cctype>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"
#include "support/pty.h"
#include "support/samples.h"

namespace {

enum class Port { Environment, First, Asked };  // VKLPT=1; "S"; "N" then "1"


const std::string DEVICEMENU =
    "Dispositivos soportados:\n"
    "\n"
    "  C   PIC16C84\n"
    "  F   PIC16F84\n"
    "  3   PIC16F83\n"
    "\n"
    "\n"
    "  P   Probar el circuito del VELKO\n"
    "\n"
    "\n"
    "\n"
    "Su Elección (C,F,3,P): ";

std::string programscreen(const std::string& progress) {
  return "Memoria de Programa: " + progress + "\n" +
         "Memoria ID: " + progress + "\n" +
         "Memoria de Configuración: " + progress + "\n" +
         "Memoria de datos: " + progress + "\n" +
         "Programación completa.\n"
         "\n"
         "\n"
         "Para un trabajo de calidad, ahora debe verificar\n"
         "el PIC y los valores maximos y minimos de Vcc.\n" +
         KEYPROMPT;
}

// A chip full of something else, code protected: the erase has to lift it.
ChipImage junk(int size) { return junkchip(size, 0x0000); }

void session(const TestChip& device, const TestChip& first, Port port, const std::string& hexfile) {
  SCOPED_TRACE(std::string(device.name) + " port " + std::to_string(int(port)) + " " + hexfile);
  const int size = device.size;
  PtyOptions options;
  options.env["VKCHIP"] = device.name;
  if (port != Port::Environment) options.env["VKLPT"] = "";
  options.chip = chiptext(junk(size));
  options.stderrfile = true;
  PtySession s(options);

  // Start-up: the port, the power-on instruction, the device, the insert message.
  std::string version;
  if (port != Port::Environment) {
    std::string shown = shownafter(s, "Su Elección (S,N): ");
    version = versionline(shown);
    ASSERT_NE(version, "") << shown;
    EXPECT_EQ(shown, header(version, 0, "", "") + "Desea usar el primer puerto paralelo disponible?\n\n\n" +
                         "Su Elección (S,N): ");
    s.type(port == Port::First ? "s" : "n");
    if (port == Port::Asked) {
      shown = shownafter(s, "Su Elección (1,2,3): ");
      EXPECT_EQ(shown, header(version, 0, "", "") + "Qué puerto paralelo? \n\nSu Elección (1,2,3): ");
      s.type("1");
    }
  }
  std::string shown = shownafter(s, "continuar...\n");
  if (version.empty()) version = versionline(shown);
  ASSERT_NE(version, "") << shown;
  EXPECT_EQ(shown, header(version, 1, "", "") + "Encienda el VELKO ahora, pero\n" +
                       "no coloque el PIC in el zócalo.\n" + KEYPROMPT);
  s.type(" ");
  EXPECT_EQ(shownafter(s, "Su Elección (C,F,3,P): "), header(version, 1, "", "") + DEVICEMENU);
  s.type(std::string(1, char(std::tolower(first.key))));
  EXPECT_EQ(shownafter(s, "continuar...\n"),
            header(version, 1, first.header, "") + "Ahora puede colocar el PIC en el zócalo.\n" + KEYPROMPT);
  s.type(" ");
  EXPECT_EQ(shownafter(s, "Su Elección (C,E,B,P,V,A,S): "), header(version, 1, first.header, "") + menutext());

  // E: the device of this session; the header shows it from then on.
  s.type("e");
  EXPECT_EQ(shownafter(s, "Su Elección (C,F,3,P): "), header(version, 1, first.header, "") + DEVICEMENU);
  s.type(std::string(1, char(std::tolower(device.key))));
  std::string top = header(version, 1, device.header, "");
  EXPECT_EQ(shownafter(s, "Su Elección (C,E,B,P,V,A,S): "), top + menutext());

  // B: erases the protected junk, below the menu.
  s.type("b");
  EXPECT_EQ(shownafter(s, "continuar...\n"),
            top + menutext() + "B\nBorrando ID y configuración, programa, datos...Terminado.\n" + KEYPROMPT);
  ChipImage chip;
  std::string problem;
  ASSERT_TRUE(readchip(s.chipfile(), size, chip, problem)) << problem;
  EXPECT_EQ(chipdiff(chip, erasedchip(size)), "");
  s.type(" ");

  // C: the example.
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  ASSERT_TRUE(tofileprompt(s));
  s.type(hexfile + "\r");
  EXPECT_EQ(shownafter(s, "continuar...\n"),
            top + "Archivo a cargar: " + hexfile + "\n" +
                "Memoria de programa cargada:           23 word(s)\n"
                "Configuración cargada:                  1 word(s)\n"
                "Memoria de Identificación cargada:      4 word(s)\n"
                "Memoria de datos cargada:               6 byte(s)\n"
                "Carga completa.\n" +
                KEYPROMPT);
  s.type(" ");
  top = header(version, 1, device.header, hexfile);
  EXPECT_EQ(shownafter(s, "Su Elección (C,E,B,P,V,A,S): "), top + menutext());

  // P, then V.
  auto programandverify = [&] {
    for (const char* command : {"p", "v"}) {
      s.type(command);
      EXPECT_EQ(shownafter(s, "continuar...\n"),
                top + programscreen(*command == 'p' ? "programando..." : "verificando..."));
      s.type(" ");
      ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
    }
  };
  programandverify();
  std::map<unsigned, unsigned> words;
  ASSERT_TRUE(hexwords(readfile(hexfile), words, problem)) << problem;
  ChipImage expected = programmed(words, size, device.defaultconfig);
  ASSERT_TRUE(readchip(s.chipfile(), size, chip, problem)) << problem;
  EXPECT_EQ(chipdiff(chip, expected), "");

  // A: a configuration word of the editor's, then P and V again.
  s.type("a");
  EXPECT_EQ(shownafter(s, "Su Elección (X,L,R,H,V): "),
            top + "Configuración del Oscilador:\n\n  X   Oscilador XT\n  L   Oscilador LP\n" +
                "  R   Oscilador RC\n  H   Oscilador HS\n\n  V   Volver\n\n\nSu Elección (X,L,R,H,V): ");
  s.type("x");
  for (const char* answer : {"a", "a", "d"}) {
    ASSERT_TRUE(s.waitfor("Su Elección (A,D,V): "));
    s.type(answer);
  }
  EXPECT_EQ(shownafter(s, "continuar...\n"),
            top + "La configuración es: \n\n" + "  Oscilador:            XT\n" +
                "  Watch Dog Timer:      Activado\n" + "  Power on Reset:       Activado\n" +
                "  Protección de código: Desactivado \n" + KEYPROMPT);
  s.type(" ");
  ASSERT_TRUE(s.waitfor("Su Elección (C,E,B,P,V,A,S): "));
  programandverify();
  // Oscillator XT, watchdog on, power-up timer on, no protection.
  expected.config = (device.defaultconfig & ~0x3u) | 0x1 | 0x4;
  ASSERT_TRUE(readchip(s.chipfile(), size, chip, problem)) << problem;
  EXPECT_EQ(chipdiff(chip, expected), "");

  // S: declined once, then confirmed.
  s.type("s");
  EXPECT_EQ(shownafter(s, "Su Elección (S,N): "), top + "Está seguro que desea Salir?\n\n\nSu Elección (S,N): ");
  s.type("n");
  EXPECT_EQ(shownafter(s, "Su Elección (C,E,B,P,V,A,S): "), top + menutext());
  s.type("s");
  ASSERT_TRUE(s.waitfor("Su Elección (S,N): "));
  s.type("s");
  EXPECT_EQ(shownafter(s, "continuar...\n"), top + "Saque el PIC del zócalo ahora.\n" + KEYPROMPT);
  s.type(" ");
  EXPECT_EQ(s.waitexit(), 0);

  EXPECT_EQ(s.errors(), "");
  EXPECT_TRUE(samesettings(s.settings(), s.settingsatstart()));
  ASSERT_TRUE(readchip(s.chipfile(), size, chip, problem)) << problem;
  EXPECT_EQ(chipdiff(chip, expected), "");
}

TEST(Session, EveryCommandOnEachChipWithEachWayOfChoosingThePort) {
  const std::string examples = std::string(VELKO_SOURCE_DIR) + "/examples/";
  std::vector<std::thread> sessions;
  std::span<const TestChip> chips = menuchips();
  for (size_t d = 0; d < chips.size(); ++d) {
    for (Port port : {Port::Environment, Port::First, Port::Asked}) {
      // Start on another type, so that E visibly changes it; both forms of
      // the example file.
      const TestChip& first = chips[(d + 1) % chips.size()];
      std::string hexfile = examples + (int(port) % 2 ? "blink-inhx8m.hex" : "blink.hex");
      sessions.emplace_back(session, std::cref(chips[d]), std::cref(first), port, hexfile);
    }
  }
  for (auto& t : sessions) t.join();
}

}  // namespace
