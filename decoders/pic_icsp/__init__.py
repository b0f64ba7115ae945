'''
The serial programming of Microchip's 14-bit flash and EEPROM PICs (the
PIC16C84, PIC16F84 and their successors), as a programmer drives it
through the chip's RB6 (clock), RB7 (data) and MCLR (programming voltage)
pins.

With MCLR raised to the programming voltage while clock and data are
low, the chip is in program/verify mode and its address counter is 0. The
host then sends 6-bit commands, bit 0 first, each bit taken on the
clock's falling edge; some are followed by a 16-clock data frame (a start
bit, 14 data bits, a stop bit) to the chip, or from it: the chip drives
each bit from a rising clock edge until the next one.

The decoder shows each command, each data word, the address counter, and
each programming cycle with its duration; it flags a cycle cut short
(shorter than the chip's documented time), a data frame where a command
was due, and a code the chosen family does not have. Without the vpp
channel, it takes the start of the capture and every idle gap longer
than the idle_gap option as a mode entry.

The family option chooses the command set: 16f84 (PIC16C84, 16F83, 16F84,
16F84A), 16f628a (16F627A, 16F628A, 16F648A), 16f88 (16F87, 16F88, 16F818,
16F819) or 16f716. Where the chips of a family document different cycle
times, a cycle is flagged when it is shorter than every one of them
allows, until a device ID read (or a command only one of them has) names
the chip.
'''

from .pd import Decoder
