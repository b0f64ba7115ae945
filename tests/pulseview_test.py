#!/usr/bin/env python3
"""PulseView, under a virtual X server, opens velko's trace in sigrok's form
with the installed session setup of each decoder family (pulseview -I vcd
-i run.vcd -s velko-FAMILY.pvs), and draws the decoder's rows.

A write to one chip of each family is traced on the simulated programmer.
The X server (one of its own, tests/support/xvfb) keeps its screen in a
file (Xvfb -fbdir, an XWD image), which
the test reads again and again until the decoder's rows are drawn: bands
of vivid colour (annotations; the traces' lines and backgrounds are grey,
pale or a pixel or two high) across the middle of PulseView's window, at
least one for each of the rows a write fills with coloured annotations
(bits, address, cycles, mode). The screen, once they are there, is kept as
a PNG beside the test's build (pulseview-FAMILY.png).

Usage: pulseview_test.py VELKO SOURCE INSTALLED_DATA OUTPUT_FOLDER
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

velko, source, data, output = sys.argv[1:5]
patience = max(1, int(os.environ.get('VELKO_TEST_PATIENCE', '1') or 1))

# One chip of each family the decoder knows.
CHIPS = {'16f84': '16F84A', '16f628a': '16F628A', '16f88': '16F88', '16f716': '16F716'}
# The rows a write fills with coloured annotations.
ROWS = 4


def fail(text):
    print(text)
    sys.exit(1)


for tool in ('pulseview', 'Xvfb', 'sigrok-cli'):
    if not shutil.which(tool):
        fail('%s is missing (scripts/setup installs it)' % tool)

# Every family the decoder offers has its session.
shown = subprocess.run(['sigrok-cli', '-P', 'pic_icsp', '--show'], capture_output=True, text=True,
                       env=dict(os.environ, XDG_DATA_HOME=data))
families = [line for line in shown.stdout.splitlines() if line.startswith('- family: ')]
if shown.returncode != 0 or len(families) != 1:
    fail('sigrok-cli cannot show the installed decoder:\n' + shown.stdout + shown.stderr)
offered = [f.strip(" '") for f in families[0].split('(', 1)[1].split(', default')[0].split(',')]
if sorted(offered) != sorted(CHIPS):
    fail('the decoder offers the families %s, the test knows %s' % (offered, sorted(CHIPS)))


def readxwd(path):
    """An X window dump of a 32-bit screen: width, height, bytes a line, pixels (BGRX)."""
    with open(path, 'rb') as f:
        raw = f.read()
    if len(raw) < 100:
        return None
    header = struct.unpack('>25I', raw[:100])
    width, height, stride, colours = header[4], header[5], header[12], header[19]
    # Xvfb sizes the file before it writes the header into it: a header of
    # zeros is a screen not made yet, not a screen of another depth.
    if header[0] == 0 or header[11] == 0:
        return None
    if header[11] != 32:
        fail('the virtual screen is not of 32 bits a pixel')
    start = header[0] + colours * 12
    pixels = raw[start:start + height * stride]
    if len(pixels) < height * stride:
        return None
    return width, height, stride, pixels


def vividbands(screen):
    """The bands, at least 8 pixels high, where each line holds 5 vivid
    pixels or more across the window's wave area (the traces' labels, in
    its first seventh, and its right edge left out). The screen outside
    the window is black."""
    width, height, stride, px = screen

    def black(x, y):
        return px[y * stride + 4 * x:y * stride + 4 * x + 3] == b'\0\0\0'
    lines = [y for y in range(0, height, 4) if any(not black(x, y) for x in range(0, width, 16))]
    columns = [x for x in range(0, width, 4) if any(not black(x, y) for y in range(0, height, 16))]
    if not lines or not columns:
        return []
    left = columns[0] + (columns[-1] - columns[0]) * 15 // 100
    right = columns[0] + (columns[-1] - columns[0]) * 9 // 10
    bands, run = [], 0
    for y in range(lines[0], lines[-1] + 5):
        row = px[y * stride + 4 * left:y * stride + 4 * right]
        vivid = 0
        for i in range(0, len(row), 4):
            b, g, r = row[i], row[i + 1], row[i + 2]
            if max(r, g, b) - min(r, g, b) >= 48:
                vivid += 1
        if vivid >= 5:
            run += 1
            continue
        if run >= 8:
            bands.append(y - run)
        run = 0
    return bands


def writepng(path, screen):
    width, height, stride, px = screen
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        line = px[y * stride:y * stride + 4 * width]
        for i in range(0, len(line), 4):
            raw += bytes((line[i + 2], line[i + 1], line[i]))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b''))


def blink(chip, folder):
    """The LED blinker, its EEPROM records left out for a chip without one."""
    path = os.path.join(source, 'examples', 'blink.hex')
    if chip != '16F716':
        return path
    kept = [line for line in open(path) if not (line[7:9] == '00' and int(line[3:7], 16) >= 0x4200)]
    out = os.path.join(folder, 'blink-716.hex')
    with open(out, 'w') as f:
        f.writelines(kept)
    return out


failed = False
for family, chip in sorted(CHIPS.items()):
    session = os.path.join(data, 'velko', 'velko-%s.pvs' % family)
    if not os.path.exists(session):
        print('%s: no session %s installed' % (family, session))
        failed = True
        continue
    with tempfile.TemporaryDirectory() as tmp:
        trace = os.path.join(tmp, 'run.vcd')
        env = dict(os.environ, VKSIM=os.path.join(tmp, 'chip.hex'), VKCHIP=chip, VKTRACE=trace,
                   VKTRACEFORMAT='sigrok', XDG_STATE_HOME=os.path.join(tmp, 'state'))
        ran = subprocess.run([velko, '-qq', 'write', '-d', chip, blink(chip, tmp)], env=env,
                             capture_output=True, text=True)
        if ran.returncode != 0:
            fail('%s: velko write failed (%d): %s' % (chip, ran.returncode, ran.stderr))
        screens = os.path.join(tmp, 'screen')
        os.mkdir(screens)
        env = {k: v for k, v in os.environ.items() if k != 'SIGROKDECODE_DIR'}
        env.update(XDG_DATA_HOME=data, XDG_CONFIG_HOME=os.path.join(tmp, 'config'), HOME=tmp,
                   XDG_RUNTIME_DIR=tmp)
        log = open(os.path.join(tmp, 'pulseview.log'), 'w')
        viewer = subprocess.Popen([os.path.join(source, 'tests', 'support', 'xvfb'),
                                   '-s', '-fbdir %s -screen 0 1280x800x24' % screens,
                                   'pulseview', '-c', '-I', 'vcd', '-i', trace, '-s', session],
                                  env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 60 * patience
        screen, bands = None, []
        try:
            while time.monotonic() < deadline and viewer.poll() is None:
                framebuffer = os.path.join(screens, 'Xvfb_screen0')
                if os.path.exists(framebuffer):
                    screen = readxwd(framebuffer)
                    bands = vividbands(screen) if screen else []
                    if len(bands) >= ROWS:
                        break
                time.sleep(0.1)  # the pace of the polling: the test waits for the rows, not for a time
        finally:
            if viewer.poll() is None:
                os.killpg(viewer.pid, signal.SIGTERM)
            viewer.wait()
            log.close()
        if screen:
            writepng(os.path.join(output, 'pulseview-%s.png' % family), screen)
        if len(bands) >= ROWS:
            print('%s: %d rows drawn (%s)' % (family, len(bands), chip))
        else:
            print('%s: %d of the decoder\'s %d rows drawn (%s); PulseView said:\n%s' %
                  (family, len(bands), ROWS, chip, open(os.path.join(tmp, 'pulseview.log')).read()[-2000:]))
            failed = True
sys.exit(1 if failed else 0)
