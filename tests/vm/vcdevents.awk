# The register accesses a velko signal trace (VKTRACE) records for lpt1,
# one a line, as the registers hold them after each:
#   W 0 DD NS       a data register write, DD its value in hex
#   W 2 CC NS MM    a control write (bits 0-3), MM the bits it changed
#   R 1 SS NS       a status read (bits 3-7: the input pins)
# NS is the time in ns. The trace keeps changes only: a write that changed
# nothing is not in it. Strobe, Auto Feed and Select In are inverted
# between register and pin, as are Busy and status bit 7.

function hex(v) { return sprintf("%02x", v) }

function bits(s,    v, i) {
  v = 0
  for (i = 1; i <= length(s); ++i) v = v * 2 + (substr(s, i, 1) == "1")
  return v
}

function level(name) { return pin[name] == "1" }

function control() {
  return !level("pin1_strobe") + 2 * !level("pin14_autofeed") + 4 * level("pin16_init") + 8 * !level("pin17_selectin")
}

function status(    s) {
  s = 8 * level("pin15_error") + 16 * level("pin13_select") + 32 * level("pin12_paperout")
  return s + 64 * level("pin10_ack") + 128 * !level("pin11_busy")
}

# The access of the timestamp that ends.
function flush(    c) {
  if (read) print "R 1 " hex(status()) " " now
  if (data) print "W 0 " hex(datavalue) " " now
  if (ctl) {
    c = control()
    print "W 2 " hex(c) " " now " " hex(lastcontrol < 0 ? 15 : differ(c, lastcontrol))
    lastcontrol = c
  }
  read = data = ctl = 0
}

# The bits in which two 4-bit values differ (awk has no xor).
function differ(a, b,    m, r) {
  r = 0
  for (m = 1; m < 16; m *= 2)
    if (int(a / m) % 2 != int(b / m) % 2) r += m
  return r
}

BEGIN { lastcontrol = -1 }

$1 == "$scope" { scope = $3 }
$1 == "$var" && scope == "lpt1" { name[$4] = $5 }
$1 == "$enddefinitions" { started = 1; next }
!started { next }
/^#/ {
  flush()
  now = substr($0, 2) + 0
  next
}
/^\$/ { next }
/^b/ {
  code = $2
  if (name[code] == "pins9_2_data" && $1 !~ /x/) {
    datavalue = bits(substr($1, 2))
    data = 1
  }
  next
}
{
  code = substr($0, 2)
  if (!(code in name)) next
  n = name[code]
  v = substr($0, 1, 1)
  if (n == "status_read") { read = 1; next }
  pin[n] = v
  if (v == "x") next
  if (n == "pin1_strobe" || n == "pin14_autofeed" || n == "pin16_init" || n == "pin17_selectin") ctl = 1
}
END { flush() }
