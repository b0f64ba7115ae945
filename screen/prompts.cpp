#include "screen/prompts.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/console/cp437.h"

char* getstring() {
  platform::readline(buf, 255);
  return platform::cleanctrl(buf);
}

byte getchoice(const char* list) {
  platform::print("\n\nSu Elección (%s): "_cp, list);
  for (;;) {
    // The scan code of a key without a character is no choice, though some
    // read as option letters (Down arrow 'P', F8 'B', Delete 'S').
    int key = getkey();
    if (key == 0) continue;
    CHOICE = byte(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
    if (CHOICE != ',' && CHOICE != 0 && std::strchr(list, CHOICE)) break;
  }
  platform::print("%c\n", CHOICE);
  return CHOICE;
}

int getkey() {
  int key = platform::readkey();
  if (key == 0 && platform::keyready()) platform::readkey();
  return key;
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
