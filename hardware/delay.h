// The program's only time base: a busy wait on channel 2 of the PC's 8254
// interval timer, independent of the processor's speed.
#pragma once

// Waits at least k units of 1.2 timer counts (about 1.0057 us each);
// k from 1 to 27306.
void delay(int k);

// The fewest units that wait at least us microseconds.
int delayunits(unsigned us);
