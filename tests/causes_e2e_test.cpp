// What velko says a broken circuit or a bad chip is: every fault of the
// simulated circuit and every state of its chip, alone and together, seen
// by diagnose and by a write that fails. Each run's trace ends with the
// programming voltage off; diagnose leaves the chip file as it was, and a
// write leaves each cell as it was, erased, or as the file gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "sim/sim.h"
#include "support/e2e.h"
#include "support/samples.h"
#include "support/simbench.h"
#include "support/tempdir.h"

namespace {

const TestChip& typenamed(const std::string& name) {
  for (const TestChip& t : chiptypes())
    if (name == t.name) return t;
  throw name;
}

// The first cell of got that is neither old's, erased's nor fresh's: ""
// where there is none.
std::string stray(const ChipImage& got, const ChipImage& old, const ChipImage& fresh, const ChipImage& erased) {
  std::vector<unsigned> g, o, f, e;
  auto cells = [](const ChipImage& c, std::vector<unsigned>& out) {
    out = c.program;
    out.insert(out.end(), c.id, c.id + 4);
    out.push_back(c.config);
    out.insert(out.end(), c.eeprom.begin(), c.eeprom.end());
  };
  cells(got, g), cells(old, o), cells(fresh, f), cells(erased, e);
  for (size_t i = 0; i < g.size(); ++i)
    if (g[i] != o[i] && g[i] != f[i] && g[i] != e[i]) return "cell " + std::to_string(i) + ": " + std::to_string(g[i]);
  return "";
}

// The last line of a run's stderr but the simulated chip's report, which
// comes at the very end.
std::string lastline(const std::string& err) {
  std::string last;
  for (size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1)
    if (err.compare(start, 20, "velko: PIC simulado,") != 0) last = err.substr(start, end - start);
  return last;
}

enum State { Programmed, Protected, Erased };

TEST(Causes, EachFaultAndStateAgainstDiagnoseAndAFailingWrite) {
  struct Case {
    const char* name;
    const char* socket;  // VKCHIP
    const char* device;  // -d
    State state;
    const char* fault;   // VKFAULT
    int diagnosed;       // diagnose's status
    const char* seen;    // in diagnose's first cause; "": a clean result
    int wrote;           // the write's status
    const char* cause;   // in its line "causa probable"; "": none
    bool floating = false;  // VKPGM=float
    const char* port = "1";
  } cases[] = {
      {"a working circuit", "16F84A", "16F84A", Programmed, "", 0, "", 0, ""},
      {"no supply", "16F84A", "16F84A", Programmed, "novdd", 3, "pata 14 y la alimentación", 3,
       "pata 14 y la alimentación"},
      {"no programming voltage", "16F84A", "16F84A", Programmed, "novpp", 3, "pata 4 (Vpp)", 3, "pata 4 (Vpp)"},
      {"the clock open", "16F84A", "16F84A", Programmed, "clockopen", 3, "pata 12", 3, "pata 12"},
      {"the data line open", "16F84A", "16F84A", Programmed, "dataopen", 3, "no llega a la pata 13", 3,
       "no llega a la pata 13"},
      {"the data line to ground", "16F84A", "16F84A", Programmed, "datalow", 3, "(pata 13) está a masa", 3,
       "(pata 13) está a masa"},
      // The probe cannot see it: it reads as a line that carries nothing.
      {"the data line to Vdd", "16F84A", "16F84A", Programmed, "datahigh", 3, "pegada a Vdd", 3, "pegada a Vdd"},
      // Only a write shows a cell that no longer takes one.
      {"a worn cell", "16F84A", "16F84A", Programmed, "weakcell=5", 0, "", 1, "gastado"},
      {"noise", "16F84A", "16F84A", Programmed, "noisy:2", 1, "no son estables", -1, "no son estables"},
      {"the programming voltage and a short to ground", "16F84A", "16F84A", Programmed, "novpp,datalow", 3,
       "pata 14 y la alimentación", 3, "pata 14 y la alimentación"},
      {"a protected chip", "16F84A", "16F84A", Protected, "", 1, "protegido", 0, ""},
      {"a protected chip, the data line open", "16F84A", "16F84A", Protected, "dataopen", 3,
       "no llega a la pata 13", 3, "no llega a la pata 13"},
      {"a protected chip, noise", "16F84A", "16F84A", Protected, "noisy:5", 1, "no son estables", -1,
       "no son estables"},
      {"another chip", "16F628A", "16F84A", Programmed, "", 1, "otro tipo", 3, "otro tipo"},
      {"another chip, no programming voltage", "16F628A", "16F84A", Programmed, "novpp", 3, "pata 4 (Vpp)", 3,
       "pata 4 (Vpp)"},
      {"the PGM pin floating", "16F628A", "16F628A", Erased, "", 1, "pata PGM", 3, "pata PGM", true},
      {"the PGM pin floating, no supply", "16F628A", "16F628A", Erased, "novdd", 3, "pata 14 y la alimentación", 3,
       "pata 14 y la alimentación", true},
      // A chip without a device ID: only words that read back show it.
      {"a chip without ID", "16F84", "16F84", Programmed, "", 0, "", 0, ""},
      {"a chip without ID, no programming voltage", "16F84", "16F84", Programmed, "novpp", 3, "pata 4 (Vpp)", 1,
       "pata 4 (Vpp)"},
      {"a chip without ID, erased", "16F84", "16F84", Erased, "", 3, "pata 4 (Vpp)", 0, ""},
      {"a chip without ID, a worn cell", "16F84", "16F84", Programmed, "weakcell=0x5", 0, "", 1, "gastado"},
      {"a chip without ID, protected", "16F84", "16F84", Protected, "", 1, "protegido", 0, ""},
      {"a chip without ID, the clock and the data line open", "16F84", "16F84", Programmed, "clockopen,dataopen", 3,
       "pata 12", 1, "pata 12"},
      // LPT2 of the simulated PC has nothing attached.
      {"no circuit on the port", "16F84A", "16F84A", Programmed, "", 3, "Busy", 3, "Busy", false, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestChip& t = typenamed(c.socket);
    Bench b(t);
    ChipImage old = c.state == Erased ? erasedchip(t) : junkchip(t, c.state == Protected ? t.protectedconfig : 0x3FF2);
    b.setchip(old);
    const std::string before = readfile(b.chipfile);
    std::string vcd = b.dir.path() + "/run.vcd";
    RunOptions o;
    o.env = {{"VKCHIP", c.socket}, {"VKFAULT", c.fault}, {"VKTRACE", vcd}, {"VKPGM", c.floating ? "float" : ""}};

    Ran r = b.run({"diagnose", "-d", c.device, "-p", c.port}, o);
    EXPECT_EQ(r.status, c.diagnosed) << r.out;
    if (*c.seen) {
      size_t causes = r.out.find("Causa");
      ASSERT_NE(causes, std::string::npos) << r.out;
      EXPECT_NE(r.out.find(c.seen, causes), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("Resultado: el circuito y el PIC contestan como deben."), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err.find("causa probable"), std::string::npos) << r.err;  // diagnose says it on stdout
    EXPECT_EQ(readfile(b.chipfile), before);
    EXPECT_EQ(lastvalue(readfile(vcd), "socket", "pin4_vpp"), "0");

    const TestChip& named = typenamed(c.device);
    auto words = sample(named, named.defaultconfig);
    std::string hex = b.file("p.hex", hexfile(words));
    r = b.run({"write", "-q", "-d", c.device, "-p", c.port, hex}, o);
    std::string line = lastline(r.err);
    // Noise may miss a write's reads; where it hits them, it is named.
    if (c.wrote >= 0) {
      EXPECT_EQ(r.status, c.wrote) << r.err;
    }
    if (*c.cause && r.status != 0) {
      EXPECT_EQ(line.rfind("velko: causa probable", 0), 0u) << r.err;
      EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    } else {
      EXPECT_EQ(r.err.find("causa probable"), std::string::npos) << r.err;
    }
    EXPECT_EQ(stray(b.chip(), old, written(words, t), erasedchip(t)), "");
    EXPECT_EQ(lastvalue(readfile(vcd), "socket", "pin4_vpp"), "0");
  }
}

// The circuit with nothing in its socket: a simulated PC in this process,
// since no setting of the program's empties the socket.
TEST(Causes, AnEmptySocket) {
  for (const char* name : {"16F84", "16F84A"}) {
    SCOPED_TRACE(name);
    const TestChip& t = typenamed(name);
    for (int command : {DIAGNOSECOMMAND, WRITECOMMAND}) {
      sim::Options options(t.sim);
      options.emptysocket = true;
      ASSERT_TRUE(sim::startsim(options));
      TempDir dir;
      CliRun run;
      run.command = command;
      run.file = dir.write("p.hex", hexfile(sample(t, t.defaultconfig)));
      run.device = chipnamed(name);
      run.quiet = 1;
      run.port = "1";
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      int status = clicommand(run, [](const std::vector<platform::RunFile>&, int) {});
      std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, command == DIAGNOSECOMMAND || name == std::string("16F84A") ? 3 : 1) << err;
      std::string said = command == DIAGNOSECOMMAND ? out : lastline(err);
      // The messages in this process are in the console's ASCII stand-ins.
      EXPECT_NE(said.find("el zocalo esta vacio"), std::string::npos) << said;
      EXPECT_FALSE(sim::lines().vpp);
      sim::stopsim();
    }
  }
}

// A working circuit, with a chip written or erased: clean on every type,
// as -d names it or as its device ID does.
TEST(Causes, AWorkingCircuitDiagnosesCleanOnEveryChipType) {
  for (const TestChip& t : chiptypes()) {
    SCOPED_TRACE(t.name);
    Bench b(t);
    b.setchip(written(sample(t, t.defaultconfig), t));
    for (std::vector<std::string> args : {std::vector<std::string>{"diagnose", "-d", t.name}, {"diagnose"}}) {
      Ran r = b.run(args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("Resultado: el circuito y el PIC contestan como deben."), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find(": mal"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    }
    // An erased chip answers with its device ID; one without an ID proves
    // nothing.
    b.setchip(erasedchip(t));
    Ran r = b.run({"diagnose", "-q", "-d", t.name});
    bool withid = t.hasid();
    EXPECT_EQ(r.status, withid ? 0 : 3) << r.out;
  }
}

TEST(Causes, DiagnosePrintsEachCheckThenTheResult) {
  Bench b(typenamed("16F84A"));
  b.setchip(junkchip(1024, 0x3FF2));
  Ran r = b.run({"diagnose"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Puerto LPT1 en 378H: abierto y tomado: bien\n"
            "Línea de datos manejada en alto: se lee baja (D1): bien\n"
            "Línea de datos manejada en bajo: se lee baja (D1 y D2): bien\n"
            "Línea de datos soltada: se lee alta (R1): bien\n"
            "ID de dispositivo (2006): 0561 y 0561: PIC16F84A, revisión 1: bien\n"
            "Palabra de configuración (2007): 3FF2 y 3FF2: bien\n"
            "Palabras 0000-00FF, leídas dos veces: las dos lecturas coinciden: bien\n"
            "Modo de programación: el PIC contesta: bien\n"
            "Resultado: el circuito y el PIC contestan como deben. Nada se escribió en el PIC: una celda gastada "
            "sólo se ve al escribirla.\n");
  // -q: the result and the causes alone; -qq: nothing.
  RunOptions novpp;
  novpp.env = {{"VKFAULT", "novpp"}};
  r = b.run({"diagnose", "-q", "-d", "16F84A"}, novpp);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out.rfind("Resultado: todo se lee 3FFF, como la línea soltada.\n"
                        "Causas probables, de la más a la menos probable:\n"
                        "  1. la tensión de programación no llega a la pata 4 (Vpp).\n"
                        "     mida 12 a 14 V en la pata 4 (prueba 2 del circuito: menú del PIC, P); ",
                        0),
            0u)
      << r.out;
  r = b.run({"diagnose", "-qq"}, novpp);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  // It takes no option that would change what it does.
  for (const char* option : {"--force", "--slow", "--incremental", "--keep-eeprom"}) {
    r = b.run({"diagnose", option});
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
  }
  EXPECT_EQ(b.run({"diagnose", "--only", "program"}).status, 2);
  r = b.run({"diagnose", "-p", "3"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "Puerto: no se puede usar: mal\n");
  EXPECT_EQ(r.err, "velko: No se encontró el puerto paralelo LPT3.\n");
}

}  // namespace
