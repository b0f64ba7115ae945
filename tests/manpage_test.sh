#!/bin/sh
# A manual page, English or Spanish: clean for mandoc's lint at every level
# (its date parsed, no overlong lines), and every command and option that
# velko --help lists documented in it; the version on its title line the
# program's, filled in by the build.
# Usage: manpage_test.sh PAGE VELKO
set -u
page=$1 velko=$2
if ! command -v mandoc >/dev/null 2>&1; then
  echo "mandoc is missing (Debian package mandoc; scripts/setup installs it)"
  exit 1
fi
fails=0

# -W all: every message of every level, the style ones included (mandoc's
# strictest, stricter than -W style alone by its base-system checks).
lint=$(mandoc -T lint -W all "$page" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$lint" ]; then
  echo "mandoc -T lint (status $status):"
  echo "$lint"
  fails=1
fi

# Text right after an example's .fi runs on in the example's paragraph; a
# paragraph macro must part them (mandoc takes it as it stands).
runon=$(awk 'previous == ".fi" && $0 !~ /^\./ { print NR ": " $0 } { previous = $0 }' "$page")
if [ -n "$runon" ]; then
  echo "text right after .fi, with no paragraph macro between:"
  echo "$runon"
  fails=1
fi

help=$("$velko" --help) || { echo "velko --help failed"; exit 1; }
# Commands: the indented words under the help's first heading.
commands=$(printf '%s\n' "$help" | sed -n '/^Las /,/^$/s/^  \([a-z][a-z]*\) .*/\1/p')
options=$(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*[a-z]\|^  -[a-zA-Z]' | tr -d ' ' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] || { echo "no commands or options found in velko --help"; exit 1; }
for c in $commands; do
  grep -q "^\.BI\{0,1\} $c\( \|\$\)" "$page" || { echo "command $c is not in the manual page"; fails=1; }
done
for o in $options; do
  escaped=$(printf '%s' "$o" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped\\b" "$page" || { echo "option $o is not in the manual page"; fails=1; }
done

# Every chip type -d takes, in the paragraph of -d.
devices=$("$velko" --list-devices | sed -n 's/^\([^# ][^ ]*\).*/\1/p') || { echo "velko --list-devices failed"; exit 1; }
paragraph=$(sed -n '/^\.BR \\-d ", " \\-\\-device/,/^\.TP/p' "$page")
for d in $devices; do
  printf '%s\n' "$paragraph" | grep -q "^\.BR\{0,1\} $d\( \|\$\)" || { echo "device $d is not listed under -d"; fails=1; }
done

# The same in the page's name line (NAME, NOMBRE in Spanish), which apropos
# searches, and no chip there that -d does not take.
name=$(sed -n '/^\.SH N\(AME\|OMBRE\)$/,/^\.SH/p' "$page" | tr '\n' ' ')
for d in $devices; do
  printf '%s\n' "$name" | grep -qw "PIC$d" || { echo "PIC$d is not in the name line"; fails=1; }
done
for named in $(printf '%s\n' "$name" | grep -o 'PIC[0-9A-Z]*'); do
  printf '%s\n' $devices | grep -qx "${named#PIC}" || { echo "$named, in the name line, is no chip of -d"; fails=1; }
done

title=$(sed -n '1s/^\.TH [^"]*"[^"]*" "\([^"]*\)".*/\1/p' "$page")
version=$("$velko" --version | cut -d' ' -f1,2)
if [ "$title" != "$version" ]; then
  echo "the title line says '$title', velko --version '$version'"
  fails=1
fi
if grep -n '@[A-Za-z_]*@' "$page"; then echo "placeholders left unfilled"; fails=1; fi

[ $fails -eq 0 ] && echo "manual page clean; $(echo $commands | wc -w) commands, $(echo $options | wc -w) options documented"
exit $fails
