#include "hardware/delay.h"

#include "platform/pc/io.h"

namespace {

constexpr word TIMER2 = 0x42;     // channel 2 data
constexpr word TIMERMODE = 0x43;  // mode and command register
constexpr word SYSCTRL = 0x61;    // bit 0: channel 2 gate, bit 1: speaker data
constexpr byte GATE = 0x01;
constexpr byte SPEAKER = 0x02;
constexpr byte MODE0 = 0xB0;  // channel 2, low then high byte, mode 0, binary
constexpr byte LATCH2 = 0x80;  // latch channel 2's count

// Every timer access is followed by a read of port 0x61, as the ISA bus
// recovery time between accesses to the 8254 requires.
void settle() { inportb(SYSCTRL); }

}  // namespace

int delayunits(unsigned us) {
  // A unit is 1.2 counts of the 1,193,182 Hz timer; delay() counts down
  // int(k * 1.2) of them.
  unsigned long long counts = (us * 1193182ull + 999999) / 1000000;
  int k = int((counts * 10 + 11) / 12);
  while (int(k * 1.2) < int(counts)) ++k;
  return k;
}

void delay(int k) {
  outportb(SYSCTRL, byte((inportb(SYSCTRL) & ~SPEAKER) | GATE));
  // The timer counts at 1,193,182 Hz: 1.2 counts are 1.0057 us.
  word count = word(int(k * 1.2));
  outportb(TIMERMODE, MODE0);
  settle();
  outportb(TIMER2, byte(count & 0xFF));
  settle();
  outportb(TIMER2, byte(count >> 8));
  settle();
  // In mode 0 the counter runs down past 0 to 0xFFFF: bit 7 of the high
  // byte comes on when the count has run out.
  byte high;
  do {
    outportb(TIMERMODE, LATCH2);
    settle();
    inportb(TIMER2);  // low byte, read to keep the byte order
    settle();
    high = inportb(TIMER2);
    settle();
  } while (!(high & 0x80));
}
