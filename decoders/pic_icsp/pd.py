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

import sigrokdecode as srd

from .chips import CHIPS

class SamplerateError(Exception):
    pass

# What follows a command (its frame): None, a data frame to the chip
# ('TO CHIP') or one from it ('FROM CHIP'). The decoder's state is the
# frame due: 'COMMAND' or one of those two.

# What a command does to the decoder's view of the chip (its role):
# 'LOAD CONFIG', 'LOAD PROGRAM', 'LOAD DATA', 'READ PROGRAM', 'READ DATA',
# 'INCREMENT', 'BEGIN', 'BEGIN ONLY', 'END PROGRAMMING', 'ERASE PROGRAM',
# 'ERASE DATA', 'CHIP ERASE', 'DISABLE 1', 'DISABLE 7'.

# A cycle is timed by the chip itself ('SELF TIMED': it ends with the next
# clock edge) or by the host ('HOST TIMED': it ends with the end
# programming command).

# The kinds of cycle, each with its own documented time.
KINDS = {
    'PROGRAM': 'Program',
    'EEPROM': 'EEPROM write',
    'PROGRAM ONLY': 'Program only',
    'BULK ERASE': 'Bulk erase',
    'EEPROM ERASE': 'EEPROM erase',
    'CHIP ERASE': 'Chip erase',
}
ERASES = {'BULK ERASE', 'EEPROM ERASE', 'CHIP ERASE'}


def common():
    '''The commands every family has.'''
    return {
        0x00: ('Load Configuration', 'Load config', 'TO CHIP', 'LOAD CONFIG'),
        0x02: ('Load Data for Program Memory', 'Load program', 'TO CHIP', 'LOAD PROGRAM'),
        0x04: ('Read Data from Program Memory', 'Read program', 'FROM CHIP', 'READ PROGRAM'),
        0x06: ('Increment Address', 'Increment', None, 'INCREMENT'),
    }

def eeprom():
    '''The commands of the data EEPROM, its bulk erase included.'''
    return {
        0x03: ('Load Data for Data Memory', 'Load data', 'TO CHIP', 'LOAD DATA'),
        0x05: ('Read Data from Data Memory', 'Read data', 'FROM CHIP', 'READ DATA'),
        0x09: ('Bulk Erase Program Memory', 'Erase program', None, 'ERASE PROGRAM'),
        0x0B: ('Bulk Erase Data Memory', 'Erase data', None, 'ERASE DATA'),
    }

# Per family: its commands (code: long name, short name, frame, role), how
# its begin commands are timed, the begin command that may follow a bulk
# erase to start it, whether a bulk erase is a cycle, and its chips
# (chips.py, made from the program's chip table).
FAMILIES = {
    '16f84': {
        'commands': {**common(), **eeprom(),
            0x01: ('Protection Disable, step 1', 'Disable 1', None, 'DISABLE 1'),
            0x07: ('Protection Disable, step 7', 'Disable 7', None, 'DISABLE 7'),
            0x08: ('Begin Erase/Programming Cycle', 'Begin programming', None, 'BEGIN'),
            0x18: ('Begin Programming Only Cycle', 'Begin only', None, 'BEGIN ONLY'),
        },
        # The bulk erases select what the next begin programming erases.
        'timing': 'SELF TIMED', 'erasebegin': 0x08, 'erasetimed': False,
        'chips': CHIPS['16f84'],
    },
    '16f628a': {
        'commands': {**common(), **eeprom(),
            0x08: ('Begin Programming', 'Begin programming', None, 'BEGIN'),
        },
        # Every cycle self-timed, the bulk erases too.
        'timing': 'SELF TIMED', 'erasebegin': None, 'erasetimed': True,
        'chips': CHIPS['16f628a'],
    },
    '16f88': {
        'commands': {**common(), **eeprom(),
            0x08: ('Begin Erase/Programming', 'Begin erase/programming', None, 'BEGIN'),
            0x18: ('Begin Programming Only', 'Begin only', None, 'BEGIN ONLY'),
            0x17: ('End Programming', 'End programming', None, 'END PROGRAMMING'),
            0x1F: ('Chip Erase', 'Chip erase', None, 'CHIP ERASE'),
        },
        # The bulk and chip erases time themselves, unless begin erase (8)
        # follows at once: then it starts the erase, and End Programming
        # ends it.
        'timing': 'HOST TIMED', 'erasebegin': 0x08, 'erasetimed': True,
        'chips': CHIPS['16f88'],
    },
    '16f716': {
        'commands': {**common(),
            0x18: ('Begin Programming', 'Begin programming', None, 'BEGIN ONLY'),
            0x0E: ('End Programming', 'End programming', None, 'END PROGRAMMING'),
            0x09: ('Bulk Erase Program Memory', 'Erase program', None, 'ERASE PROGRAM'),
        },
        # No data EEPROM; begin programming (24) writes without erasing.
        # Its sources give 1 ms and 2 ms for the cycle.
        'timing': 'HOST TIMED', 'erasebegin': None, 'erasetimed': True,
        'chips': CHIPS['16f716'],
    },
}

# The device ID word's address, and the bits that name the chip (the rest
# is its revision).
DEVICEID = 0x2006
IDMASK = 0x3FE0

# Load Configuration moves the counter here; it then stays in 0x2000-0x3FFF,
# as it stays in 0-0x1FFF before.
CONFIGSPACE = 0x2000

# The erase commands' roles, and the kind of cycle each begins.
ERASING = {'ERASE PROGRAM': 'BULK ERASE', 'ERASE DATA': 'EEPROM ERASE', 'CHIP ERASE': 'CHIP ERASE'}

def increment(counter):
    return (counter & CONFIGSPACE) | ((counter + 1) & (CONFIGSPACE - 1))

class Ann:
    BIT, COMMAND, DATAIN, DATAOUT, ADDRESS, CYCLE, MODE, DEVICE, WARNING = range(9)

class Cycle:
    def __init__(self, start, kinds, timing):
        self.start = start
        self.kinds = kinds
        self.timing = timing
        self.end = None  # the clock edge that ended a self-timed one, until judged

class Decoder(srd.Decoder):
    api_version = 3
    id = 'pic_icsp'
    name = 'PIC ICSP'
    longname = 'PIC serial programming (ICSP)'
    desc = '14-bit PIC serial programming: commands, data, cycles.'
    license = 'mit'
    inputs = ['logic']
    outputs = ['pic_icsp']
    tags = ['Debug/trace']
    channels = (
        {'id': 'clk', 'name': 'CLK', 'desc': 'Clock (RB6)'},
        {'id': 'data', 'name': 'DATA', 'desc': 'Data (RB7)'},
    )
    optional_channels = (
        {'id': 'vpp', 'name': 'VPP', 'desc': 'Programming voltage (MCLR)'},
    )
    options = (
        {'id': 'family', 'desc': 'Chip family', 'default': '16f84',
         'values': tuple(FAMILIES)},
        {'id': 'idle_gap', 'desc': 'Idle gap taken as a mode entry without vpp (ms)',
         'default': 30},
    )
    annotations = (
        ('bit', 'Bit'),
        ('command', 'Command'),
        ('data-in', 'Data to the chip'),
        ('data-out', 'Data from the chip'),
        ('address', 'Address counter'),
        ('cycle', 'Programming cycle'),
        ('mode', 'Program mode'),
        ('device', 'Device ID'),
        ('warning', 'Warning'),
    )
    annotation_rows = (
        ('bits', 'Bits', (Ann.BIT,)),
        ('frames', 'Commands and data', (Ann.COMMAND, Ann.DATAIN, Ann.DATAOUT)),
        ('addresses', 'Address', (Ann.ADDRESS,)),
        ('cycles', 'Cycles', (Ann.CYCLE,)),
        ('modes', 'Mode and device', (Ann.MODE, Ann.DEVICE)),
        ('warnings', 'Warnings', (Ann.WARNING,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.samplerate = None
        self.inmode = False
        self.clear_frame()
        self.counter = 0
        self.cycle = None

    def metadata(self, key, value):
        if key == srd.SRD_CONF_SAMPLERATE:
            self.samplerate = value

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        self.out_python = self.register(srd.OUTPUT_PYTHON)
        self.family = FAMILIES[self.options['family']]
        self.chips = list(self.family['chips'])

    def clear_frame(self):
        self.frame = 'COMMAND'  # the frame due: 'COMMAND', 'TO CHIP' or 'FROM CHIP'
        self.pulses = []        # [rise, fall, bit] of the frame so far
        self.command = None     # (role, first sample) of the command whose data frame this is
        self.lastload = None    # 'LOAD PROGRAM' or 'LOAD DATA': what a begin writes
        self.erasing = set()    # the kinds the next begin erases
        self.disable = 0        # progress through 1, 7 of the protection disable
        self.burst = []         # the pulses since the last gap, while commands are due
        self.lows = [1]         # the low times inside the burst's first command
        self.held = []          # (code, ss, es) of its commands, until a gap
        self.deadline = 0       # the sample from which a gap shows

    def putx(self, ss, es, cls, texts):
        self.put(ss, es, self.out_ann, [cls, texts])

    def putp(self, ss, es, packet):
        self.put(ss, es, self.out_python, packet)

    def warn(self, ss, es, kind, texts):
        self.putx(ss, es, Ann.WARNING, texts)
        self.putp(ss, es, ['WARNING', kind, texts[0]])

    def seconds(self, samples):
        return samples / self.samplerate

    def duration(self, samples):
        seconds = self.seconds(samples)
        if seconds >= 1e-3:
            return '%.3f ms' % (seconds * 1e3)
        return '%.1f µs' % (seconds * 1e6)

    # ---- program mode ----

    def enter(self, ss, cause, texts):
        self.inmode = True
        self.counter = 0
        self.clear_frame()
        self.putx(ss, ss, Ann.MODE, texts)
        self.putp(ss, ss, ['ENTRY', cause])

    def leave(self, ss):
        self.flush()
        self.settle(ss, 'voltage off')
        if self.pulses:
            due = 6 if self.frame == 'COMMAND' else 16
            self.warn(self.pulses[0][0], ss, 'FRAME CUT SHORT',
                      ['Frame cut short by the voltage: %d of %d clocks' % (len(self.pulses), due),
                       'Frame cut short', 'F!'])
        self.inmode = False
        self.clear_frame()
        self.putx(ss, ss, Ann.MODE, ['Program mode exit', 'Exit', 'X'])
        self.putp(ss, ss, ['EXIT', None])

    # ---- cycles ----

    def minimum(self, kinds):
        """The least time any chip still in question documents for these kinds."""
        times = []
        for kind in kinds:
            known = [t[kind] for _, _, t in self.chips if kind in t]
            if known:
                times.append(min(known))
        return max(times) * 1e-6 * self.samplerate if times else None

    def begin(self, ss, kinds, timing):
        self.settle(ss, None)
        self.cycle = Cycle(ss, kinds, timing)

    def settle(self, ss, cause):
        """Ends the cycle under way, if any, at ss (or where it ended already)."""
        if self.cycle:
            self.judge(ss if self.cycle.end is None else self.cycle.end, cause)

    def judge(self, es, cause):
        c, self.cycle = self.cycle, None
        length = es - c.start
        kinds = tuple(k for k in KINDS if k in c.kinds)
        what = ' and '.join(KINDS[k] for k in kinds)
        self.putx(c.start, es, Ann.CYCLE,
                  ['%s cycle: %s' % (what, self.duration(length)), self.duration(length)])
        self.putp(c.start, es, ['CYCLE', kinds, self.seconds(length)])
        least = self.minimum(c.kinds)
        # One sample of slack: the capture rounds both ends down.
        if least is not None and length + 1 < least:
            text = 'Cycle cut short: %s, at least %s' % (self.duration(length), self.duration(least))
            if cause:
                text += ' (%s)' % cause
            self.warn(c.start, es, 'CUT SHORT', [text, 'Cut short', 'C!'])

    def erasebyonly(self):
        return any('ERASE BY ONLY' in c[2] for c in self.chips)

    def kinds_of_begin(self, role, step):
        if role == 'BEGIN ONLY' and not (self.erasing and self.erasebyonly()):
            return {'PROGRAM ONLY'}
        if step == 2:  # the protection disable's 1, 7: an erase
            return {'EEPROM ERASE' if self.lastload == 'LOAD DATA' else 'BULK ERASE'}
        if self.erasing:
            return set(self.erasing)
        return {'EEPROM' if self.lastload == 'LOAD DATA' else 'PROGRAM'}

    # ---- commands and data ----

    def execute(self, code, ss, es):
        fam = self.family
        entry = fam['commands'].get(code)
        if self.cycle and self.cycle.end is not None:
            # A self-timed erase ended at this command's first edge, unless
            # this command is the begin erase that starts it.
            if code == fam['erasebegin']:
                self.erasing = set(self.cycle.kinds)
                self.cycle = None
            else:
                self.settle(ss, None)
        if entry is None:
            self.putx(ss, es, Ann.COMMAND, ['Unknown command (0x%02X)' % code, '0x%02X' % code])
            self.putp(ss, es, ['COMMAND', code, None, self.counter])
            self.warn(ss, es, 'UNKNOWN COMMAND', ['Unknown command 0x%02X' % code, 'Unknown', 'U!'])
            self.putaddress(ss, es)
            return
        name, short, frame, role = entry
        self.putx(ss, es, Ann.COMMAND, ['%s (0x%02X)' % (name, code), '%s (0x%02X)' % (short, code),
                                        '0x%02X' % code])
        step, self.disable = self.disable, 0
        if role == 'LOAD CONFIG':
            self.counter = CONFIGSPACE
            self.lastload = 'LOAD PROGRAM'
        elif role in ('LOAD PROGRAM', 'LOAD DATA'):
            self.lastload = role
        elif role == 'INCREMENT':
            self.counter = increment(self.counter)
        elif role == 'DISABLE 1':
            self.disable = 1
        elif role == 'DISABLE 7' and step == 1:
            self.disable = 2
        elif role in ERASING:
            if fam['erasetimed']:
                self.begin(es, {ERASING[role]}, 'SELF TIMED')
            else:
                self.erasing.add(ERASING[role])
        elif role in ('BEGIN', 'BEGIN ONLY'):
            kinds = self.kinds_of_begin(role, step)
            self.erasing = set()
            if role == 'BEGIN ONLY':
                # A command only some chips of the family have names them:
                # after a bulk erase, those it begins the erase on.
                key = 'ERASE BY ONLY' if self.erasing and self.erasebyonly() else 'PROGRAM ONLY'
                self.narrow([c for c in self.chips if key in c[2]], ss, es, True)
            self.begin(es, kinds, fam['timing'])
        elif role == 'END PROGRAMMING':
            if self.cycle and self.cycle.timing == 'HOST TIMED':
                self.judge(es, None)
        self.putp(ss, es, ['COMMAND', code, role, self.counter])
        if frame is None:
            self.putaddress(ss, es)
        else:
            self.frame = frame
            self.command = (role, ss)

    def putaddress(self, ss, es):
        self.putx(ss, es, Ann.ADDRESS, ['Address 0x%04X' % self.counter, '@%04X' % self.counter,
                                        '%04X' % self.counter])

    def narrow(self, chips, ss, es, say):
        if chips and len(chips) < len(self.chips):
            self.chips = chips
            if say and len(chips) == 1:
                self.putx(ss, es, Ann.DEVICE, ['Chip: %s' % chips[0][0], chips[0][0]])
                self.putp(ss, es, ['DEVICE', chips[0][0], None])

    def identify(self, word, ss, es):
        named = [c for c in self.chips if c[1] is not None and c[1] == word & IDMASK]
        if named:
            name = named[0][0]
            self.putx(ss, es, Ann.DEVICE, ['Device ID 0x%04X: %s, revision %d' % (word, name, word & ~IDMASK),
                                           name])
            self.putp(ss, es, ['DEVICE', name, word])
            self.narrow(named, ss, es, False)
        elif any(c[1] is None for c in self.chips):
            # One of the chips without a device ID.
            self.narrow([c for c in self.chips if c[1] is None], ss, es, False)
        else:
            self.warn(ss, es, 'UNKNOWN DEVICE',
                      ['Device ID 0x%04X: no chip of this family' % word, 'Device ID?', 'ID!'])

    def memory(self, role):
        if role in ('LOAD DATA', 'READ DATA'):
            return 'EEPROM'
        return 'CONFIG' if self.counter & CONFIGSPACE else 'PROGRAM'

    def dataframe(self, es):
        role, cs = self.command
        ss = self.pulses[0][0]
        word = sum(p[2] << i for i, p in enumerate(self.pulses[1:15]))
        if self.frame == 'TO CHIP':
            self.putx(ss, es, Ann.DATAIN, ['To chip: 0x%04X' % word, 'In: %04X' % word, '%04X' % word])
        else:
            self.putx(ss, es, Ann.DATAOUT, ['From chip: 0x%04X' % word, 'Out: %04X' % word, '%04X' % word])
        self.putp(ss, es, [self.frame, word, self.memory(role), self.counter])
        if self.frame == 'FROM CHIP' and role == 'READ PROGRAM' and self.counter == DEVICEID:
            self.identify(word, ss, es)
        self.putaddress(cs, es)
        self.frame = 'COMMAND'
        self.command = None
        self.pulses = []

    # ---- clock edges ----

    def flush(self):
        """Executes the commands held while their burst might have run on."""
        held, self.held = self.held, []
        for code, ss, es in held:
            self.execute(code, ss, es)

    def rising(self, ss, before):
        c = self.cycle
        if c and c.timing == 'SELF TIMED' and c.end is None:
            if self.family['erasebegin'] is not None and self.family['erasetimed'] \
                    and c.kinds & ERASES:
                c.end = ss  # judged once this frame's command is known
            else:
                self.judge(ss, None)
        if self.frame == 'FROM CHIP' and self.pulses:
            # The chip drives a bit from a rising edge to the next one: the
            # level just before this edge is the last pulse's bit.
            last = self.pulses[-1]
            last[2] = before
            self.putx(last[1], ss, Ann.BIT, ['%d' % before])
        if self.frame != 'COMMAND' or (not self.pulses and not self.held):
            self.burst = []
        self.pulses.append([ss, None, 0])

    def falling(self, es, level):
        pulse = self.pulses[-1]
        pulse[1] = es
        if self.frame != 'FROM CHIP':
            pulse[2] = level
            self.putx(pulse[0], es, Ann.BIT, ['%d' % level])
        if self.frame != 'COMMAND':
            if len(self.pulses) == 16:
                self.dataframe(es)
            return
        self.burst.append(pulse)
        if len(self.pulses) == 6:
            code = sum(p[2] << i for i, p in enumerate(self.pulses))
            ss = self.pulses[0][0]
            self.pulses = []
            entry = self.family['commands'].get(code)
            if entry and entry[2] is not None:
                self.flush()
                self.burst = []
                self.execute(code, ss, es)
                return
            # Without a data frame of its own it is held until a gap shows
            # it was a command: a burst that runs on without one to 16
            # clocks is a data frame.
            if len(self.burst) == 6:
                self.lows = [b[0] - a[1] for a, b in zip(self.burst, self.burst[1:])]
            self.held.append((code, ss, es))
        if self.held:
            self.deadline = es + 2 * max(self.lows)
        if len(self.burst) == 16:
            word = sum(p[2] << i for i, p in enumerate(self.burst[1:15]))
            self.warn(self.burst[0][0], es, 'NO COMMAND',
                      ['Data frame without its command: 0x%04X' % word, 'No command', 'D!'])
            self.held, self.pulses, self.burst = [], [], []

    def decode(self):
        if not self.samplerate:
            raise SamplerateError('Cannot decode without samplerate.')
        hasvpp = self.has_channel(2)
        idle = int(self.options['idle_gap'] * 1e-3 * self.samplerate)
        conditions = [{0: 'e'}, {1: 'e'}] + ([{2: 'e'}] if hasvpp else [])
        clk, data, vpp = self.wait()
        if not hasvpp or vpp == 1:
            self.enter(self.samplenum, 'START', ['Program mode entry (at the start)', 'Entry', 'E'])
        lastedge = None
        while True:
            before = data
            if self.held:
                wake = conditions + [{'skip': max(1, self.deadline + 1 - self.samplenum)}]
                newclk, data, newvpp = self.wait(wake)
            else:
                newclk, data, newvpp = self.wait(conditions)
            ss = self.samplenum
            if self.held and ss > self.deadline and not self.pulses:
                self.flush()
            if hasvpp and newvpp != vpp:
                vpp = newvpp
                if vpp and newclk == 0 and data == 0:
                    self.enter(ss, 'VOLTAGE', ['Program mode entry', 'Entry', 'E'])
                elif vpp:
                    self.warn(ss, ss, 'NO PROGRAM MODE',
                              ['Voltage rose with the clock or data high: not in program mode',
                               'No program mode', 'V!'])
                elif self.inmode:
                    self.leave(ss)
            if newclk == clk:
                continue
            clk = newclk
            if not hasvpp and clk and lastedge is not None and ss - lastedge > idle:
                self.flush()
                # The cycle under way ran into the gap.
                self.settle(ss, None)
                self.enter(ss, 'IDLE GAP', ['Program mode entry (after an idle gap)', 'Entry', 'E'])
            lastedge = ss
            if not self.inmode:
                continue
            if clk:
                self.rising(ss, before)
            elif self.pulses:
                self.falling(ss, data)
