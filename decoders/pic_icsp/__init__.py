##
## This file is part of velko, a programmer of 14-bit flash PICs: its
## protocol decoder for libsigrokdecode.
##
## Copyright 2026 the velko developers
##
## Permission is hereby granted, free of charge, to any person obtaining a copy
## of this software and associated documentation files (the "Software"), to
## deal in the Software without restriction, including without limitation the
## rights to use, copy, modify, merge, publish, distribute, sublicense, and/or
## sell copies of the Software, and to permit persons to whom the Software is
## furnished to do so, subject to the following conditions:
##
## The above copyright notice and this permission notice shall be included in
## all copies or substantial portions of the Software.
##
## THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
## IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
## FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
## AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
## LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING
## FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS
## IN THE SOFTWARE.
##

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
16F84A, 16F627, 16F628, 16F870-877), 16f628a (16F627A, 16F628A, 16F648A),
16f88 (16F87, 16F88, 16F818, 16F819, 16F873A-877A) or 16f716. Where the
chips of a family document different cycle times, a cycle is flagged when it is shorter than every one of them
allows, until a device ID read (or a command only one of them has) names
the chip.

For a decoder stacked on it, the Python output carries the frames and the
rest as lists, each beginning with its type:

 - ['ENTRY', cause]: program mode entered; cause is 'VOLTAGE' (vpp rose
   with clock and data low), 'START' (the capture's start) or 'IDLE GAP'.
 - ['EXIT', None]: the voltage went off.
 - ['COMMAND', code, role, address]: a 6-bit command; role names what it
   does ('LOAD PROGRAM', 'INCREMENT', 'BEGIN', ..., None for a code the
   family does not have), address is the counter once it has done it.
 - ['TO CHIP', word, memory, address] and ['FROM CHIP', word, memory,
   address]: a data frame's 14-bit word; memory is 'PROGRAM', 'CONFIG'
   (the counter at 0x2000 or above) or 'EEPROM' (the data commands).
 - ['CYCLE', kinds, seconds]: a programming cycle and its duration; kinds
   is a tuple of 'PROGRAM', 'EEPROM', 'PROGRAM ONLY', 'BULK ERASE',
   'EEPROM ERASE' and 'CHIP ERASE'.
 - ['DEVICE', name, word]: the chip named by its device ID word (word None
   where a command only that chip has named it).
 - ['WARNING', kind, text]: kind is 'CUT SHORT', 'NO COMMAND', 'UNKNOWN
   COMMAND', 'UNKNOWN DEVICE', 'NO PROGRAM MODE' or 'FRAME CUT SHORT'.
'''

from .pd import Decoder
