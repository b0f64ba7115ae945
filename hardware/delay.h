// The program's only time base: a busy wait on channel 2 of the PC's 8254
// interval timer, independent of the processor's speed.
#pragma once

// A delay unit in ns: 1.2 counts of the 1,193,182 Hz timer.
inline constexpr double DELAYUNITNS = 1.2e9 / 1193182;

// Waits at least k units of 1.2 timer counts (about 1.0057 us each);
// k from 1 to 27306.
void delay(int k);

// The fewest units that wait at least us microseconds.
int delayunits(unsigned us);
