// --config's settings composed into a chip's configuration words, in its
// layout: named settings, gputils' names for them, or the words in hex.
#include <cctype>
#include <cstring>

#include "cli/cli.h"

namespace {

// A setting of --config in the chip's layout: "wdt=on", or for the
// oscillator (the layout's first field) also its bare name, "xt"; or a
// name the chip's gputils header gives it, its symbol without the
// underscore, each '=' standing for a '_' ("wdt=off" or "wdt_off" for
// _WDT_OFF, "xt_osc" for _XT_OSC). The choice, with the field it sets; null
// when it names none.
const ConfigChoice* settingnamed(const ConfigLayout& layout, const std::string& item, int& field) {
  size_t eq = item.find('=');
  std::string name = item.substr(0, eq), setting = eq == std::string::npos ? "" : item.substr(eq + 1);
  std::string symbol = item;
  for (char& c : symbol) c = c == '=' ? '_' : c;
  for (field = 0; field < layout.count; ++field) {
    const ConfigField& f = layout.fields[field];
    for (int c = 0; c < f.count; ++c) {
      const ConfigChoice& choice = f.choices[c];
      if ((name == f.name && setting == choice.name) || (field == 0 && eq == std::string::npos && name == choice.name))
        return &choice;
      for (int a = 0; a < layout.aliascount; ++a) {
        const ConfigAlias& alias = layout.aliases[a];
        if (std::strcmp(alias.field, f.name) != 0) continue;
        if (alias.choice ? alias.choice == std::string(choice.name) && symbol == alias.name
                         : symbol == std::string(alias.name) + "_" + choice.name)
          return &choice;
      }
    }
  }
  return nullptr;
}

bool hexword(const std::string& text, word& value) {
  size_t start = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
  size_t digits = text.size() - start;
  if (start == 0 ? digits != 4 : digits < 1 || digits > 4) return false;
  unsigned v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                                                                            : std::tolower(text[i]) - 'a' + 10);
  }
  value = word(v);
  return true;
}

}  // namespace

bool parseconfig(const ChipRow& row, const std::string& text, ConfigWords& words, std::string* bad) {
  const ChipMemory* configs[2] = {};
  int n = 0;
  for (const ChipMemory& m : row.memories)
    if (m.kind == Kind::Config && n < 2) configs[n++] = &m;
  bool fields[2][MAXFIELDS] = {};
  words = {};
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (bad) *bad = item;
    for (char& c : item) c = char(std::tolower(static_cast<unsigned char>(c)));
    // "config2:" names a setting, or the four digits, of the second word.
    int which = item.rfind("config2:", 0) == 0 ? 1 : 0;
    if (which) item = item.substr(8);
    if (which >= n) return false;
    const ChipMemory& memory = *configs[which];
    const ConfigLayout& layout = layoutof(row, memory);
    word value;
    if (hexword(item, value)) {
      // Four digits are the whole word: the only item for it.
      if (words.given[which] || (value & ~cellbits(memory))) return false;
      words.value[which] = value;
      words.given[which] = true;
      fields[which][0] = true;
      words.whole[which] = true;
    } else {
      int field = 0;
      const ConfigChoice* choice = settingnamed(layout, item, field);
      if (!choice || fields[which][field] || words.whole[which]) return false;
      // Left out, a setting is as in the chip's default word.
      if (!words.given[which]) words.value[which] = defaultof(row, memory);
      words.given[which] = true;
      fields[which][field] = true;
      words.value[which] = word((words.value[which] & ~layout.fields[field].mask) | choice->bits);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (bad) bad->clear();
  return true;
}
