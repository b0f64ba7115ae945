# Part of the guest's init (tests/vm/init): the emulated FT232R on Linux's
# own USB stack. dummy_hcd (full speed, two controllers), libcomposite and
# usb_f_fs carry the gadget that velko-ft232r serves; ftdi_sio, usbfs
# with libusb and libftdi, and the GPIO character device with libgpiod
# drive it from the host side of the same kernel. The host judges what
# comes back: the emulator's log (ftdiemu, cbusemu), the client's checks
# (usbclient, hold, gpioclient), velko's runs on the CBUS lines (gpiowrite,
# gpioverify, gpioread, gpioerase, gpioint, gpioheld), the kernel's
# messages (usbdmesg).

# Up to 60 s for a path to exist (or, with !, to be gone).
waitpath() {
  i=0
  while :; do
    if [ "$1" = ! ]; then [ -e "$2" ] || return 0; else [ -e "$1" ] && return 0; fi
    i=$((i + 1))
    [ $i -le 600 ] || return 1
    usleep 100000
  done
}
usbsay() { say "usb $*"; }

modprobe dummy_hcd is_high_speed=0 num=2 || usbsay "modprobe dummy_hcd failed"
for m in libcomposite usb_f_fs ftdi_sio; do modprobe "$m" || usbsay "modprobe $m failed"; done
mount -t configfs none /sys/kernel/config
gadget=/sys/kernel/config/usb_gadget/velko0

# The D pins' adapter, on the default wiring (sim/ft232r/bench.h).
velko-ft232r --log /tmp/ftdiemu.out >/tmp/emu.stdout 2>/tmp/ftdiemu.err &
EMU=$!
waitfor /tmp/emu.stdout ready || usbsay "the emulator did not start"
if waitpath /dev/ttyUSB0; then usbsay "ttyUSB0 made"; else usbsay "no ttyUSB0"; fi

# A tty open raises DTR and RTS, its close drops them.
kill -USR1 $EMU
stty -F /dev/ttyUSB0 >/dev/null 2>&1 || usbsay "stty failed"
kill -USR1 $EMU

ft232r-client usb >/tmp/usbclient.out 2>/tmp/usbclient.err
finish usbclient $?

# An unplug in the middle of a transfer, with the voltage on: the gadget
# unbound from its controller while the client clocks, then bound again.
ft232r-client hold >/tmp/hold.out 2>/tmp/hold.err &
CLIENT=$!
waitfor /tmp/hold.out holding || usbsay "the client did not get the voltage on"
# Transfers under way first; the client goes on until one fails.
waitfor /tmp/hold.out transferring || usbsay "the client did not get a transfer through"
kill -USR1 $EMU
echo "" >$gadget/UDC
wait $CLIENT
finish hold $?
kill -USR1 $EMU
echo dummy_udc.0 >$gadget/UDC
if waitpath /dev/ttyUSB0; then usbsay "ttyUSB0 again after the replug"; else usbsay "no ttyUSB0 after the replug"; fi
kill -TERM $EMU
wait $EMU
finish ftdiemu $?
waitpath ! /dev/ttyUSB0 || usbsay "ttyUSB0 stays after the emulator ended"

# velko itself on the emulated adapter, through usbfs, libusb and libftdi:
# each command on the small file, a tty open between two runs (as a modem
# manager makes one), a signal in the middle of a write.
ttyback() { waitpath /dev/ttyUSB0 || usbsay "no ttyUSB0 after $1"; }
# The emulator logs every change of the lines, far more than the guest's
# memory holds over these runs: what the checks need is kept of it (every
# request and event, the marks, the changes between marks 1 and 2, the
# first with the voltage on and the last before each mark after mark 2),
# with a count of the changes since mark 3 every thousand.
rm -f /tmp/velkoemu.fifo
mkfifo /tmp/velkoemu.fifo
awk '
  /^marker / { if (last != "") print last; last = ""; m = $2; print; fflush(); next }
  /^pins / { next }
  /^lines / {
    if (m == 1) print
    else if (m >= 3 && !on[m] && / vpp=1 /) { print; on[m] = 1 }
    else last = $0
    if (m == 3 && ++since % 1000 == 0) { print "since3 " since; fflush() }
    next
  }
  { print; fflush() }
  END { if (last != "") print last }
' </tmp/velkoemu.fifo >/tmp/velkoemu.out &
FILTER=$!
velko-ft232r --log /tmp/velkoemu.fifo >/tmp/emu.stdout 2>/tmp/velkoemu.err &
EMU=$!
waitfor /tmp/emu.stdout ready || usbsay "the emulator for velko did not start"
waitpath /dev/ttyUSB0 || usbsay "no ttyUSB0 for velko"
run ftdiwrite velko write -p ftdi -d 16F84A /blink.hex
ttyback ftdiwrite
run ftdiverify velko verify -p ftdi -d 16F84A /blink.hex
ttyback ftdiverify
kill -USR1 $EMU
stty -F /dev/ttyUSB0 >/dev/null 2>&1 || usbsay "stty between two runs failed"
kill -USR1 $EMU
run ftdiread velko read -p ftdi -d 16F84A -
run ftdidiagnose velko diagnose -p ftdi -d 16F84A
run ftdierase velko erase -p ftdi -d 16F84A
ttyback ftdierase
kill -USR1 $EMU
usbsay "time $(cut -d ' ' -f 1 /proc/uptime) the write to signal"
VKTRACE= velko write -p ftdi -d 16F84A /full.hex </dev/null >/tmp/ftdisignal.out 2>/tmp/ftdisignal.err &
PID=$!
# Past the erase, into the words (a word changes the lines about 200 times).
waitfor /tmp/velkoemu.out '^since3 3000$' || usbsay "the write on the adapter did not get going"
usbsay "time $(cut -d ' ' -f 1 /proc/uptime) the signal"
kill -TERM $PID
# A guard alone: a run still there a minute after the signal is killed,
# and fails its checks.
(
  sleep 60
  kill -KILL $PID 2>/dev/null && usbsay "the signalled write did not end"
) &
GUARD=$!
wait $PID
status=$?
kill $GUARD 2>/dev/null
usbsay "time $(cut -d ' ' -f 1 /proc/uptime) the write ended"
finish ftdisignal $status
ttyback ftdisignal
kill -USR1 $EMU
kill -TERM $EMU
wait $EMU
status=$?
wait $FILTER
finish velkoemu $status

# The circuit on the CBUS lines of two adapters, through ftdi_sio's gpiochips.
velko-ft232r --wiring cbus:clock=0.0,data=0.1,direction=0.2,busy=0.3,vpp=1.0,d0=1.1 \
  --log /tmp/cbusemu.out >/tmp/emu.stdout 2>/tmp/cbusemu.err &
EMU=$!
waitfor /tmp/emu.stdout ready || usbsay "the CBUS emulator did not start"
waitpath /dev/gpiochip1 || usbsay "no second gpiochip"
waitpath /dev/ttyUSB1 || usbsay "no ttyUSB1"
ft232r-client gpio >/tmp/gpioclient.out 2>/tmp/gpioclient.err
finish gpioclient $?

# velko's GPIO backend on the same lines, through libgpiod and ftdi_sio:
# clock, data, direction and Busy on the first adapter's CBUS 0-3, the
# voltage and D0 on the second's CBUS 0-1. Each run's time goes out as
# "usb took NAME SECONDS".
cbusof() {  # the gpiochip of the adapter with this serial
  for g in /sys/bus/gpio/devices/gpiochip*; do
    [ "$(cat "$(realpath "$g")/../../serial" 2>/dev/null)" = "$1" ] && { echo "${g##*/}"; return; }
  done
}
uptime() { awk '{ print $1 }' /proc/uptime; }
timed() {
  t0=$(uptime)
  run "$@"
  say "usb took $1 $(awk -v a="$t0" -v b="$(uptime)" 'BEGIN { printf "%.2f", b - a }')"
}
GPIO="gpio:$(cbusof VK000001):clk=0,data=1,dir=2,busy=3+$(cbusof VK000002):vpp=0,d0=1"
say "usb gpio wiring $GPIO"
timed gpiowrite velko write -d 16F84A -p "$GPIO" /blink.hex
timed gpioverify velko verify -d 16F84A -p "$GPIO" /blink.hex
timed gpioread velko read -d 16F84A --only id,config -p "$GPIO" /tmp/gpioread.hex
timed gpioerase velko erase -d 16F84A --only eeprom -p "$GPIO"
# A signal in the middle of a write: SIGINT once the emulator's log shows
# the voltage on after marker 1.
kill -USR1 $EMU
VKTRACE=/tmp/gpioint.vcd velko write -d 16F84A -p "$GPIO" /blink.hex </dev/null >/tmp/gpioint.out 2>/tmp/gpioint.err &
VELKO=$!
i=0
until awk '$0 == "marker 1" { on = 1 } on && /^lines .* vpp=1 /{ found = 1; exit } END { exit !found }' /tmp/cbusemu.out; do
  i=$((i + 1))
  [ $i -le 600 ] || { usbsay "the write never had the voltage on"; break; }
  usleep 100000 # the polling's pace: the emulator's log line is the event
done
kill -INT $VELKO
wait $VELKO
finish gpioint $?
kill -USR1 $EMU
# A line another program holds: Busy, as an input, under its own name.
ft232r-client holdline VK000001 3 >/tmp/holdline.out 2>/tmp/holdline.err &
HOLDER=$!
waitfor /tmp/holdline.out holding || usbsay "the holder did not get its line"
run gpioheld velko verify -d 16F84A -p "$GPIO" /blink.hex
kill -TERM $HOLDER
wait $HOLDER
kill -USR1 $EMU
kill -TERM $EMU
wait $EMU
finish cbusemu $?

dmesg >/tmp/usbdmesg.out 2>&1
: >/tmp/usbdmesg.err
finish usbdmesg 0
