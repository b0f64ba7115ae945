# velko's own accesses in a piece of QEMU's log of the port (scripts/vmtest
# cuts it into "W 2 1c", "R 1 d9" lines): what comes after the kernel's
# writes of control 0x0C at the claim.
# Control is reduced to the bits velko drives, 0-3 (the kernel keeps bit 4,
# the port's interrupt enable, as it set it), status to the input pins,
# bits 3-7. With changes=1 only the writes that changed their register.

function hexval(s,    i, v) {
  v = 0
  s = tolower(s)
  for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v
}

!started && $1 == "W" && $2 == 2 && hexval($3) % 16 == 12 { next }
{ started = 1 }
{
  v = hexval($3)
  if ($2 == 2) v %= 16
  if ($2 == 1) v -= v % 8
  if (changes && $1 == "W" && ($2 in last) && last[$2] == v) next
  if ($1 == "W") last[$2] = v
  printf "%s %d %02x\n", $1, $2, v
}
