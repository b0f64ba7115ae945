#include "shell/console.h"

#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"

char* cleanctrl(char* s) {
  char* p = s;
  while (static_cast<unsigned char>(*p) >= 0x20) ++p;
  *p = 0;
  return s;
}

char* getstring() {
  platform::readline(buf, 255);
  return cleanctrl(buf);
}

byte getchoice(const char* list) {
  platform::print("\n\nSu Elección (%s): "_cp, list);
  for (;;) {
    int key = platform::readkey();
    // A key without a character of its own (cursor, function keys) comes as
    // 0 and its scan code; the scan code is no choice, though some read as
    // option letters (Down arrow 'P', F8 'B', Delete 'S').
    if (key == 0) {
      if (platform::keyready()) platform::readkey();
      continue;
    }
    CHOICE = byte(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
    if (CHOICE != ',' && CHOICE != 0 && std::strchr(list, CHOICE)) break;
  }
  platform::print("%c\n", CHOICE);
  return CHOICE;
}

void clearscreen() { platform::clear(); }

void waitkey() {
  while (platform::keyready()) platform::readkey();
  platform::println("\nPresione una tecla para continuar...");
  platform::readkey();
  while (platform::keyready()) platform::readkey();
}

void errmsg(const char* text) {
  platform::println("%s", text);
  waitkey();
}
