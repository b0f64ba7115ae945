// The scenarios, as data: each one a run of the real binary on the
// simulated programmer, with the chip it starts from, the files in its
// folder, its arguments (none: the interactive program) and its input.
// A new one is a new entry: `scripts/golden` records what it gives.
#include <cstdio>

#include "golden/golden.h"
#include "support/assemble.h"
#include "support/e2e.h"
#include "support/hextext.h"
#include "support/samples.h"
#include "support/simbench.h"

namespace golden {

namespace {

// The prompt that precedes nearly each space typed below. The helpers wait for it before they
// press the key, and a changed wording makes run() stop with "the terminal never showed" and this
// text.
const std::string KEY = "Presione una tecla para continuar...";
// Back at this prompt a command is over. load(), command() and compose() all end by waiting for
// it, so the next helper in a chain may type its key at once.
const std::string MENU = "Su Elección (C,E,B,P,V,A,S): ";

// What a chip and its files start as.
struct Fixture {
  // Points to the caller's TestChip, not to a copy, so that object must outlive the fixture;
  // fixture() cannot be given a temporary.
  const TestChip* type;
  std::string program;     // the HEX file programmed on it, as gpasm made it (examples/ for the 16F84's)
  std::string written;     // the chip file of an erased chip with that file written in it
  std::string sampled;     // the chip holding a file with gaps in every region and erased values in it
  std::string locked;      // that file with its protecting configuration word
  std::string lockedchip;  // the chip holding it
};

// Words by address, as hexwords() fills them in. A fixture that does not parse ends the whole
// process with status 2, since each scenario made from it would be meaningless.
std::map<unsigned, unsigned> wordsof(const std::string& hex) {
  std::map<unsigned, unsigned> words;
  std::string problem;
  if (!hexwords(hex, words, problem)) {
    std::fprintf(stderr, "velko-golden: a fixture is no HEX file: %s\n", problem.c_str());
    std::exit(2);
  }
  return words;
}

// Derives all of a chip's starting states from two sources: its program file, and sample() with
// and without the protecting configuration word. Any failure exits with status 2 before a scenario
// exists.
Fixture fixture(const TestChip& t) {
  Fixture f;
  f.type = &t;
  const std::string examples = std::string(VELKO_SOURCE_DIR) + "/examples/";
  std::string name = t.name;
  // The name is tested before the successor flag, so the 16C84 gets its own file whatever that
  // flag says.
  if (name == "16C84") f.program = readfile(examples + "blink-inhx8m.hex");
  else if (!t.successor) f.program = readfile(examples + "blink.hex");
  else {
    // Static, so the chips that need assembling share one folder, made when the first of them
    // comes. The result is read into program at once, and nothing later depends on the file.
    static const TempDir scratch;
    f.program = readfile(assemble(scratch, t));
  }
  // An empty text is taken as failure, whether an example could not be read or the assembly gave
  // nothing.
  if (f.program.empty()) {
    std::fprintf(stderr, "velko-golden: no fixture for the %s (gpasm, from gputils, assembles it)\n", t.name);
    std::exit(2);
  }
  // Made from the same text that becomes prog.hex, so a verify of prog.hex against this chip
  // compares like with like, while one against sampled meets other contents.
  f.written = chiptext(written(wordsof(f.program), t));
  f.sampled = chiptext(written(sample(t), t));
  // Same protecting word here and in lockedchip below, so the file and the protected chip agree.
  f.locked = hexfile(sample(t, t.protectedconfig));
  f.lockedchip = chiptext(written(sample(t, t.protectedconfig), t));
  return f;
}

Step wait(const std::string& text) { return {Step::Wait, text}; }
// Sent exactly as given, with nothing added; on standard input it can therefore carry a whole HEX
// file.
Step key(const std::string& text) { return {Step::Keys, text}; }
// run() adds the end of line: "\r" on the terminal, after waiting for line mode, and "\n" on a
// plain standard input. An empty text is just Enter.
Step line(const std::string& text) { return {Step::Line, text}; }

using Steps = std::vector<Step>;

// Takes its left side by value and appends to that copy, so the operands stay as they were. A bare
// brace list cannot be an operand of +, hence the Steps{...} written out in the chains below.
Steps operator+(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- The interactive program's screens ----

// Start-up to the main menu, the port preselected: the power-on
// instruction, the device's key, the insert message.
Steps tomenu(char device) {
  // Each key follows the text that asks for it, because a key typed early could be taken by
  // another screen. The device's key must be one that leads on to the insert message: P opens the
  // circuit test instead, which has its own list of steps.
  return {wait("no coloque el PIC in el zócalo."), wait(KEY), key(" "), wait("Su Elección (C,F,3,P): "),
          key(std::string(1, device)), wait("Ahora puede colocar el PIC en el zócalo."), wait(KEY), key(" "),
          wait(MENU)};
}

// C and a file name (none: the load's end alone); its acknowledgement, and
// the missing configuration word's where the file has none.
Steps load(const std::string& file, bool noconfig = false) {
  // Built from the end backwards: the closing steps come first and the file question is put before
  // them only if there is a name. So load("prog.hex") gives 3 + 3 + 1 = 7 steps, and load("",
  // true) also 7, with the missing word's three in place of the question's.
  Steps s = {wait("Carga completa."), wait(KEY), key(" ")};
  if (!file.empty()) s = Steps{key("c"), wait("Archivo a cargar: "), line(file)} + s;
  if (noconfig) s = s + Steps{wait("no contenía la palabra de configuración."), wait(KEY), key(" ")};
  return s + Steps{wait(MENU)};
}

// A command of the main menu that ends with a key to press.
Steps command(char k) { return {key(std::string(1, k)), wait(KEY), key(" "), wait(MENU)}; }

// Has to come last in a chain: it does not wait for the menu again, and after the final key run()
// waits for the program to exit.
Steps leave() {
  return {key("s"), wait("Su Elección (S,N): "), key("s"), wait("Saque el PIC del zócalo ahora."), wait(KEY), key(" ")};
}

// The configuration editor: oscillator, watchdog, power-up timer, protection.
Steps compose(const std::string& answers) {
  Steps s = {key("a")};
  const char* prompts[] = {"(X,L,R,H,V): ", "(A,D,V): ", "(A,D,V): ", "(A,D,V): "};
  // Reads answers[0] to answers[3], so the string needs four characters. With "xdad", x answers
  // the oscillator, d the watchdog, a the power-up timer and d the protection. A v does not fit
  // here, as it goes back to the menu and the next prompt would never come.
  for (size_t i = 0; i < 4; ++i) s = s + Steps{wait(prompts[i]), key(std::string(1, answers[i]))};
  return s + Steps{wait("La configuración es: "), wait(KEY), key(" "), wait(MENU)};
}

// Collects the scenarios in the order they are added. Both methods return a reference into the
// vector for the caller to finish the entry, and the next addition may move the entries, so finish
// one before adding another.
struct Table {
  std::vector<Scenario> all;

  // A command-line run. The arguments must not be empty, since run() takes an empty list as the
  // interactive program. With an empty start, run() writes no chip.hex into the folder.
  Scenario& cli(const std::string& name, const Fixture& f, const std::string& start, std::vector<std::string> args) {
    Scenario s;
    s.name = name;
    s.chip = f.type->name;
    s.start = start;
    s.files = {{"prog.hex", f.program}};
    s.args = std::move(args);
    all.push_back(s);
    return all.back();
  }
  // Leaves args empty, which is what makes run() open a pseudo-terminal and play the steps on it.
  Scenario& menu(const std::string& name, const Fixture& f, const std::string& start, Steps steps) {
    Scenario s;
    s.name = name;
    s.chip = f.type->name;
    s.start = start;
    s.files = {{"prog.hex", f.program}};
    s.steps = std::move(steps);
    all.push_back(s);
    return all.back();
  }
};

}  // namespace

std::vector<Scenario> scenarios() {
  // Filled completely before chip() is used, and not added to afterwards: the references chip()
  // hands out point into this vector.
  std::vector<Fixture> fx;
  for (const TestChip& t : chiptypes()) fx.push_back(fixture(t));
  auto chip = [&](const char* name) -> const Fixture& {
    for (const Fixture& f : fx)
      if (std::string(f.type->name) == name) return f;
    // A name that matches no fixture stops everything, rather than letting a scenario run with
    // another chip's files.
    std::abort();
  };
  Table t;

  // ---- The command line: every command on every chip, each option on a
  // chip of each programming family (and the 16F84A, the 16F84's own
  // successor with a device ID) ----
  enum Start { Erased, Written, Sampled, Locked };
  // One row becomes a scenario for each chip that on selects, named after both: "write-slow" on
  // the 16F88 is "write-slow-16F88".
  struct Variant {
    const char* name;
    // Also the index into the array start[] in the loop below, so the enumerators and that array
    // must keep the same order.
    Start start;
    std::vector<std::string> args;  // "D": the chip's name
    // A list is split by its commas alone, so it must hold no blanks; "all" and "families" count
    // only as the whole text.
    const char* on;                 // "all", "families", or the chips, "16F84,16F88"
  };
  const Variant VARIANTS[] = {
      {"write", Erased, {"write", "-d", "D", "prog.hex"}, "all"},
      {"verify", Written, {"verify", "-d", "D", "prog.hex"}, "all"},
      {"erase", Written, {"erase", "-d", "D"}, "all"},
      {"blank", Erased, {"blank", "-d", "D"}, "all"},
      {"read", Written, {"read", "-d", "D", "out.hex"}, "all"},
      {"id", Written, {"id"}, "all"},
      {"show", Erased, {"show", "-d", "D", "prog.hex"}, "all"},
      {"diagnose", Written, {"diagnose", "-d", "D"}, "all"},
      {"write-over", Sampled, {"write", "-d", "D", "prog.hex"}, "families"},
      {"write-slow", Erased, {"write", "--slow", "-d", "D", "prog.hex"}, "families"},
      {"write-incremental", Sampled, {"write", "--incremental", "-d", "D", "prog.hex"}, "families"},
      {"write-incremental-same", Written, {"write", "--incremental", "-d", "D", "prog.hex"}, "families"},
      {"write-incremental-protected", Locked, {"write", "--incremental", "-d", "D", "prog.hex"}, "16F84,16F628A"},
      {"write-only-program", Sampled, {"write", "--only", "program", "-d", "D", "prog.hex"}, "families"},
      {"write-only-id-config", Sampled, {"write", "--only", "id,config", "-d", "D", "prog.hex"}, "families"},
      {"write-only-eeprom-protected", Locked, {"write", "--only", "eeprom", "-d", "D", "prog.hex"}, "16F84,16F628A,16F628"},
      {"write-keep-eeprom", Sampled, {"write", "--keep-eeprom", "-d", "D", "prog.hex"}, "16F84,16F84A,16F628A,16F88"},
      {"write-protected", Erased, {"write", "-d", "D", "locked.hex"}, "families"},
      {"write-auto", Erased, {"write", "-d", "auto", "prog.hex"}, "16F84A,16F628A,16F88,16F818,16F716,16F628"},
      {"verify-differs", Sampled, {"verify", "-d", "D", "prog.hex"}, "families"},
      {"verify-protected", Locked, {"verify", "-d", "D", "prog.hex"}, "16F84,16F88"},
      {"verify-only-config", Written, {"verify", "--only", "config", "-d", "D", "prog.hex"}, "16F84,16F88"},
      {"erase-protected", Locked, {"erase", "-d", "D"}, "families"},
      {"erase-without-d", Written, {"erase"}, "16F84,16F84A,16F628A"},
      {"erase-slow", Written, {"erase", "--slow", "-d", "D"}, "16F84,16F628A"},
      {"erase-only-eeprom", Written, {"erase", "--only", "eeprom", "-d", "D"}, "16F84,16F628A,16F88"},
      {"blank-written", Written, {"blank", "-d", "D"}, "families"},
      {"blank-only-id", Written, {"blank", "--only", "id", "-d", "D"}, "16F84,16F88"},
      {"read-list", Written, {"read", "--format", "list", "-d", "D", "-"}, "16F84,16F88,16F716"},
      {"read-inhx8m", Written, {"read", "--format", "inhx8m", "-d", "D", "out.hex"}, "16F84"},
      {"read-protected", Locked, {"read", "-d", "D", "out.hex"}, "families"},
      {"read-only-eeprom", Written, {"read", "--only", "eeprom", "-d", "D", "-"}, "16F84,16F628A"},
      {"diagnose-erased", Erased, {"diagnose"}, "families"},
      {"diagnose-protected", Locked, {"diagnose", "-d", "D"}, "16F84,16F84A,16F628A,16F88"},
  };
  // The 16F84, the 16F84A, and a chip of each of the successors' families
  // (the 16F818 for the 16F88's without a second configuration word).
  const std::string FAMILIES = "16F84,16F84A,16F628A,16F88,16F818,16F716";
  for (const Variant& v : VARIANTS)
    for (const Fixture& f : fx) {
      const std::string c = f.type->name;
      const std::string on = std::string(v.on) == "families" ? FAMILIES : v.on;
      // The commas around both sides make the match whole names only. A plain search for 16F84
      // would find it inside "16F84A,16F628A"; ",16F84," is not in ",16F84A,16F628A,".
      if (on != "all" && ("," + on + ",").find("," + c + ",") == std::string::npos) continue;
      std::vector<std::string> args = v.args;
      // Changes the copy of this row's arguments, not the table, and only an argument that is
      // exactly "D"; the option "-d" stays.
      for (std::string& a : args)
        if (a == "D") a = c;
      const std::string start[] = {"", f.written, f.sampled, f.lockedchip};
      // Every row gets locked.hex, though only write-protected names it. Where a run leaves it as
      // it was, run() drops it from the outcome, so it does not show.
      t.cli(std::string(v.name) + "-" + c, f, start[v.start], args).files["locked.hex"] = f.locked;
    }

  // ---- Options of their own ----
  const Fixture &f84 = chip("16F84"), &f84a = chip("16F84A"), &f628a = chip("16F628A"), &f88 = chip("16F88");
  t.cli("config-settings-16F84", f84, "", {"write", "-c", "xt,wdt=on,cp=off", "-d", "16F84", "prog.hex"});
  t.cli("config-word-16F88", f88, "", {"write", "-c", "3F10", "-c", "config2:fcmen=off", "-d", "16F88", "prog.hex"});
  t.cli("config-protects-16F628A", f628a, "", {"write", "-c", "fosc=xt,cp=on", "-d", "16F628A", "prog.hex"});
  t.cli("show-config-16F84", f84, "", {"show", "-c", "xt,cp=on", "-d", "16F84", "prog.hex"});
  t.cli("quiet-16F84A", f84a, "", {"write", "-q", "-d", "16F84A", "prog.hex"});
  t.cli("quieter-16F84A", f84a, "", {"write", "-qq", "-d", "16F84A", "prog.hex"});
  t.cli("quieter-16F628A", f628a, "", {"write", "-qq", "-d", "16F628A", "prog.hex"});
  // Partial code protection, and a chip this circuit must never drive.
  const Fixture& f628 = chip("16F628");
  t.cli("partial-cp-16F628", f628, "", {"write", "-c", "cp=50", "-d", "16F628", "prog.hex"});
  // Only the argument names the 16F1826; the simulated chip and prog.hex are the 16F84's.
  t.cli("refused-16F1826", f84, "", {"write", "-d", "16F1826", "prog.hex"});
  // The HEX file from standard input, and files made another way.
  t.cli("stdin-16F84A", f84a, "", {"write", "-d", "p16f84a", "-"}).steps = {key(f84a.program), {Step::Close}};
  // The length byte counts words here: 01, yet two data bytes, 28 05, follow before the checksum
  // D2. Read as INHX8M, the record would hold one byte, 28, with 05 as its checksum.
  t.cli("hint-inhx16-16F84", f84, "", {"write", "-d", "16F84", "inhx16.hex"}).files["inhx16.hex"] =
      ":010000002805D2\n:00000001FF\n";
  // Byte addresses are twice the word addresses, so the EEPROM at word 0x2100 starts at byte
  // 0x4200. This record starts at 0x4201, in the middle of a word, though its checksum B4 is
  // right.
  t.cli("hint-eeprom-org-16F628A", f628a, "", {"write", "-d", "16F628A", "odd.hex"}).files["odd.hex"] =
      ":020000040000FA\n:024201000700B4\n:00000001FF\n";
  t.cli("hint-read-bin-16F84", f84, f84.written, {"read", "-d", "16F84", "out.bin"});
  t.cli("backup-named-16F628A", f628a, f628a.sampled,
        {"write", "--only", "program", "--backup", "kept.hex", "-d", "16F628A", "prog.hex"});

  // ---- Production ----
  t.cli("serial-eeprom-16F84A", f84a, "",
        {"write", "-d", "16F84A", "--serial", "1000@eeprom:0x10:2", "--log", "log.json", "prog.hex"});
  t.cli("serial-retlw-16F628A", f628a, "",
        {"write", "-d", "16F628A", "--serial", "0x2A:5@retlw:0x3F0:2", "--log", "log.json", "prog.hex"});
  // The option starts at 1000 and the state file says 1005, so the number written tells which of
  // the two was used.
  t.cli("serial-state-16F84A", f84a, "",
        {"write", "-d", "16F84A", "--serial", "1000@eeprom:0x10", "--serial-state", "state", "prog.hex"})
      .files["state"] = "{\"kind\":\"serial\",\"next\":1005}\n";
  t.cli("serial-taken-16F84A", f84a, "", {"write", "-d", "16F84A", "--serial", "7@eeprom:0x2100:2", "prog.hex"});
  {
    // Three chips' records: RETLW words at 0x300, the second after an
    // extended linear address record, the third into the EEPROM.
    const std::string sqtp = hexrecord(0, 0x0600, {0x11, 0x34, 0x22, 0x34}) + "\n" + hexrecord(4, 0, {0x00, 0x00}) +
                             "\n" + hexrecord(0, 0x0600, {0x33, 0x34, 0x44, 0x34}) + "\n" +
                             hexrecord(0, 0x4240, {0x05, 0x00}) + "\n" + hexrecord(1, 0, {}) + "\n";
    // Byte address 0x0600 is word 0x300, and the low byte comes first: 11 34 is 0x3411, RETLW
    // 0x11. The last chip's 0x4240 is word 0x2120, in the EEPROM.
    Scenario& s = t.cli("sqtp-16F84A", f84a, "",
                        {"write", "-d", "16F84A", "--sqtp", "serie.num", "--log", "log.json", "prog.hex"});
    s.files["serie.num"] = sqtp;
    // The same three records, with a state file that already stands at 3. No option names that
    // file; it is found by its name beside prog.hex.
    Scenario& used = t.cli("sqtp-used-up-16F84A", f84a, "", {"write", "-d", "16F84A", "--sqtp", "serie.num", "prog.hex"});
    used.files["serie.num"] = sqtp;
    used.files["prog.hex.serie"] = "{\"kind\":\"sqtp\",\"next\":3}\n";
  }
  {
    // Three chips: an erased one, one full of something else, a protected
    // one; then S.
    Scenario& s = t.cli("batch-16F84A", f84a, "",
                        {"batch", "-d", "16F84A", "--serial", "1@eeprom:0x30:2", "--log", "log.json", "prog.hex"});
    // Each swap waits for the result line of the chip before it, and comes before the Enter that
    // starts the next. Earlier, it would replace chip.hex while the program still works on it.
    s.steps = {wait("Coloque el siguiente PIC"), line(""), wait("PIC 1: "), {Step::Swap, chiptext(junkchip(*f84a.type, 0x3FF2))},
               line(""), wait("PIC 2: "), {Step::Swap, f84a.lockedchip}, line(""), wait("PIC 3: "), line("S")};
    Scenario& wrong = t.cli("batch-wrong-chip-16F84A", f84a, "", {"batch", "-d", "16F84A", "--log", "log.json", "prog.hex"});
    wrong.trace = false;  // with a trace, the socket keeps the type it began with
    // The third value is the new chip's type, which putchip() writes to chip.hex.type; a swap
    // without one removes that file. This batch ends by its input closing, not by an S.
    wrong.steps = {line(""), wait("PIC 1: "), {Step::Swap, chiptext(erasedchip(*f628a.type)), "16F628A"},
                   line(""), wait("PIC 2: "), {Step::Close}};
  }
  {
    Scenario& s = t.cli("ports-16F84A", f84a, "", {"write", "-p", "1,2", "-d", "16F84A", "--log", "log.json", "prog.hex"});
    // Replaces run()'s own VKSIM, since a scenario's variables are applied last. One file for each
    // port: the second chip starts with other contents than the first.
    s.env["VKSIM"] = "chip.hex,second.hex";
    s.files["second.hex"] = f84a.sampled;
    s.trace = false;  // several ports take no trace
    s.byport = true;
    // VKSIM keeps its single file here, while -p asks for two ports.
    Scenario& none = t.cli("ports-one-missing-16F84A", f84a, "", {"verify", "-p", "1,2", "-d", "16F84A", "prog.hex"});
    none.start = f84a.written;
    none.trace = false;
    none.byport = true;
  }

  // ---- What fails: a broken circuit, a worn chip, another chip, a protected one ----
  for (const char* fault : {"novdd", "novpp", "clockopen", "dataopen", "datalow", "datahigh", "weakcell=5", "noisy:7"}) {
    std::string name = fault;
    // "weakcell=5" becomes "weakcell" and "noisy:7" becomes "noisy"; without a separator the whole
    // name stays. Two faults that differ only after the separator would get the same scenario
    // names.
    name = name.substr(0, name.find_first_of("=:"));
    t.cli("fault-diagnose-" + name, f84a, f84a.written, {"diagnose", "-d", "16F84A"}).env["VKFAULT"] = fault;
    t.cli("fault-write-" + name, f84a, "", {"write", "-d", "16F84A", "prog.hex"}).env["VKFAULT"] = fault;
  }
  t.cli("fault-read-noisy-16F628A", f628a, f628a.written, {"read", "-d", "16F628A", "-"}).env["VKFAULT"] = "noisy:3";
  // The fixture sets the chip in the socket and prog.hex, the argument what the program is told: a
  // 16F628A here, called a 16F84A.
  t.cli("wrong-chip-16F628A-as-16F84A", f628a, "", {"write", "-d", "16F84A", "prog.hex"});
  t.cli("wrong-chip-16F84A-as-16F84", f84a, "", {"write", "-d", "16F84", "prog.hex"});
  t.cli("wrong-chip-forced", f628a, "", {"write", "--force", "-d", "16F84A", "prog.hex"});
  t.cli("wrong-chip-diagnose", f628a, f628a.written, {"diagnose", "-d", "16F84A"});
  t.cli("auto-without-id", f84, "", {"write", "-d", "auto", "prog.hex"});
  t.cli("pgm-float-16F628A", f628a, "", {"write", "-d", "16F628A", "prog.hex"}).env["VKPGM"] = "float";
  t.cli("pgm-float-diagnose-16F88", f88, "", {"diagnose", "-d", "16F88"}).env["VKPGM"] = "float";
  t.cli("lockout-refused-16F628A", f628a, "", {"write", "-c", "fosc=intoscio,mclre=off", "-d", "16F628A", "prog.hex"});
  t.cli("lockout-forced-16F628A", f628a, "",
        {"write", "--force", "-c", "fosc=intoscio,mclre=off", "-d", "16F628A", "prog.hex"});
  t.cli("no-circuit", f84, "", {"write", "-p", "2", "-d", "16F84", "prog.hex"});
  t.cli("no-circuit-forced", f84, "", {"write", "-p", "2", "--force", "-d", "16F84", "prog.hex"});
  t.cli("no-port", f84, "", {"blank", "-p", "3", "-d", "16F84"});
  t.cli("revision-16F88", f88, f88.written, {"id"}).env["VKCHIPREV"] = "9";

  // ---- The command line's own errors, before any port ----
  t.cli("usage-help", f84, "", {"--help"});
  t.cli("usage-version", f84, "", {"--version"});
  t.cli("usage-list-devices", f84, "", {"--list-devices"});
  t.cli("usage-list-settings", f84, "", {"--list-settings", "-d", "16F88"});
  t.cli("usage-stdin-batch", f84, "", {"batch", "-d", "16F84", "-"});
  t.cli("usage-config-percent", f84, "", {"write", "-c", "xt,a%b", "-d", "16F84", "prog.hex"});
  t.cli("usage-unknown-option", f84, "", {"write", "--fast", "-d", "16F84", "prog.hex"});
  t.cli("usage-no-device", f84, "", {"write", "prog.hex"});
  t.cli("usage-port-is-a-chip", f84, "", {"write", "-p", "16F84A", "-d", "16F84", "prog.hex"});
  t.cli("usage-missing-file", f84, "", {"write", "-d", "16F84", "missing.hex"});
  // The blank after the comma is the point: the same settings without it are accepted as a form in
  // config-settings-16F84.
  t.cli("usage-bad-config", f84, "", {"write", "-c", "xt, wdt=on", "-d", "16F84", "prog.hex"});
  t.cli("usage-config-for-another-chip", f84, "", {"write", "-c", "3F65", "-d", "16F84", "prog.hex"});
  {
    Scenario& s = t.cli("usage-no-end-record", f84, "", {"write", "-d", "16F84", "cut.hex"});
    // Cuts at the last end record, written exactly so. A program file without that text would be
    // kept whole, as substr() then runs to the end.
    s.files["cut.hex"] = f84.program.substr(0, f84.program.rfind(":00000001FF"));
    Scenario& conflict = t.cli("usage-two-values", f84, "", {"write", "-d", "16F84", "two.hex"});
    // Both records go to byte address 2, which is word 1: first 0x2806, then 0x0000.
    conflict.files["two.hex"] =
        hexrecord(0, 2, {0x06, 0x28}) + "\n" + hexrecord(0, 2, {0x00, 0x00}) + "\n" + hexrecord(1, 0, {}) + "\n";
    Scenario& forced = t.cli("usage-two-values-forced", f84, "", {"write", "--force", "-d", "16F84", "two.hex"});
    forced.files["two.hex"] = conflict.files["two.hex"];
  }

  // ---- The interactive program ----
  for (const TestChip& m : menuchips()) {
    // Every menu chip must also be among chiptypes(), or chip() aborts.
    const Fixture& f = chip(m.name);
    const std::string c = m.name;
    t.menu("menu-program-" + c, f, "", tomenu(m.key) + load("prog.hex") + command('p') + leave());
    t.menu("menu-verify-" + c, f, f.written, tomenu(m.key) + load("prog.hex") + command('v') + leave());
  }
  // The file is loaded but never programmed, so the chip does not hold it when V compares.
  t.menu("menu-verify-differs", f84, "", tomenu('F') + load("prog.hex") + command('v') + leave());
  t.menu("menu-erase", f84, f84.lockedchip, tomenu('F') + command('b') + leave());
  t.menu("menu-erase-program-verify", f84, f84.sampled,
         tomenu('F') + command('b') + load("prog.hex") + command('p') + command('v') + leave());
  t.menu("menu-program-protected", f84, f84.lockedchip, tomenu('F') + load("prog.hex") + command('p') + leave());
  t.menu("menu-program-over", f84, f84.sampled, tomenu('F') + load("prog.hex") + command('p') + leave());
  t.menu("menu-nothing-loaded", f84, "", tomenu('F') + command('p') + command('v') + leave());
  t.menu("menu-config-16F84", f84, "",
         tomenu('F') + load("prog.hex") + compose("xdad") + command('p') + leave());
  t.menu("menu-config-16C84", chip("16C84"), "",
         tomenu('C') + load("prog.hex") + compose("hadd") + command('p') + leave());
  // V at the first question returns straight to the menu, so compose(), which waits for all four,
  // cannot be used.
  t.menu("menu-config-back", f84, "", tomenu('F') + Steps{key("a"), wait("(X,L,R,H,V): "), key("v"), wait(MENU)} + leave());
  {
    Scenario& s = t.menu("menu-noconfig", f84, "", tomenu('F') + load("noconfig.hex", true) + command('p') + leave());
    // Two program words and nothing at the configuration word's address, which is why load() is
    // told to expect the extra message.
    s.files["noconfig.hex"] = hexfile({{0, 0x2805}, {1, 0x0000}});
    // Written out because a missing file brings a key prompt and then the menu, without the "Carga
    // completa." that load() waits for.
    t.menu("menu-load-missing", f84, "",
           tomenu('F') + Steps{key("c"), wait("Archivo a cargar: "), line("missing.hex"), wait(KEY), key(" "), wait(MENU)} +
               leave());
    // A damaged record: why, then the load's end and the empty image's
    // default configuration, each with its key.
    Scenario& bad = t.menu("menu-load-damaged", f84, "",
                           tomenu('F') + Steps{key("c"), wait("Archivo a cargar: "), line("bad.hex"), wait(KEY), key(" ")} +
                               load("", true) + leave());
    // The bytes 02, 05 and 28 add up to 2F, so the right checksum would be D1; D2 is one off.
    bad.files["bad.hex"] = ":020000000528D2\n:00000001FF\n";
  }
  // A second choice of device goes directly to the menu, without the insert message that tomenu()
  // waits for.
  t.menu("menu-device-again", f84, "",
         tomenu('F') + Steps{key("e"), wait("Su Elección (C,F,3,P): "), key("3"), wait(MENU)} + load("prog.hex") +
             command('p') + leave());
  // No leave() at the end: after the last key run() expects the program to exit by itself. The
  // third heading says "TEST" where the others say "PRUEBA", and the wait must match what the
  // program prints.
  t.menu("menu-circuit-test", f84, "",
         {wait("no coloque el PIC in el zócalo."), wait(KEY), key(" "), wait("Su Elección (C,F,3,P): "), key("p"),
          wait(KEY), key(" "), wait("PRUEBA 1"), wait(KEY), key(" "), wait("PRUEBA 2"), wait(KEY), key(" "),
          wait("TEST 3"), wait(KEY), key(" "), wait("PRUEBA 4"), wait(KEY), key(" "), wait("PRUEBA 5"), wait(KEY),
          key(" ")});
  {
    // The question comes before the first screen tomenu() knows, so its steps go in front.
    Scenario& s = t.menu("menu-port-question", f84, "",
                         Steps{wait("Desea usar el primer puerto paralelo disponible?"), key("s")} +
                             tomenu('F') + leave());
    s.env["VKLPT"] = "";
    // On this port a second prompt, "Presione otra tecla", comes after the power-on instruction,
    // so tomenu() does not fit. A space there goes on to the device question.
    Scenario& lpt2 = t.menu("menu-port-lpt2", f84, "",
                            {wait("Desea usar el primer puerto paralelo disponible?"), key("n"), wait("(1,2,3): "),
                             key("2"), wait("no coloque el PIC in el zócalo."), wait(KEY), key(" "),
                             wait("Presione otra tecla para continuar..."), key(" "),
                             wait("Su Elección (C,F,3,P): "), key("f"), wait(KEY), key(" "), wait(MENU)});
    lpt2.env["VKLPT"] = "";
    lpt2.steps = lpt2.steps + load("prog.hex") + command('p') + leave();
    // The same second prompt answered with s, which ends the program there; no menu is reached and
    // leave() has no place.
    Scenario& cancel = t.menu("menu-no-circuit-cancel", f84, "",
                              {wait("no coloque el PIC in el zócalo."), wait(KEY), key(" "),
                               wait("Presione otra tecla para continuar..."), key("s")});
    cancel.env["VKFAULT"] = "novdd";
    // The input closes at the menu with no S typed, so the program has to end on that alone or
    // run() reports that it did not.
    Scenario& ends = t.menu("menu-keyboard-ends", f84, "", tomenu('F') + Steps{{Step::Close}});
    ends.keyboardpipe = true;
  }
  return t.all;
}

}  // namespace golden
