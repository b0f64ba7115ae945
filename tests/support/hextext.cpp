/*
 * Builds single HEX records with their checksums and the summary a load prints, so that a test can
 * compose a chip file and compare messages exactly.
 */
#include "support/hextext.h"

#include <cstdio>

#include "platform/console/cp437.h"

std::string hexrecord(int type, unsigned address, const std::vector<int>& bytes) {
  int sum = int(bytes.size()) + int(address >> 8) + int(address & 0xFF) + type;
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", unsigned(bytes.size()), address, type);
  std::string s = head;
  for (int b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    s += two;
    sum += b;
  }
  char ck[3];
  // Makes all bytes of the record add up to 0 modulo 256. Data 05 28 at address 0 sums to 47,
  // giving D1; the outer modulo turns 256 into 00.
  std::snprintf(ck, sizeof ck, "%02X", (256 - sum % 256) % 256);
  return s + ck;
}

std::string loadsummary(int p, int c, int i, int d) {
  char text[512];
  std::snprintf(text, sizeof text,
                "Memoria de programa cargada:        %5d word(s)\n"
                "%s%5d word(s)\n"
                "%s%5d word(s)\n"
                "Memoria de datos cargada:           %5d byte(s)\n",
                p, "Configuración cargada:              "_cp, c,
                "Memoria de Identificación cargada:  "_cp, i, d);
  return text;
}
