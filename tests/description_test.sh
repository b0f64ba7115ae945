#!/bin/sh
# The package's description names every chip type -d takes, as PIC16F628A,
# and no other: it is what apt search and the package managers show.
# Usage: description_test.sh CONTROL VELKO
set -u
control=$1 velko=$2
description=$(awk '/^Package: velko$/ { p = 1 } p && /^Description:/ { d = 1 } d && /^[^ ]/ && !/^Description:/ { exit } d' "$control" | tr '\n' ' ')
[ -n "$description" ] || { echo "no Description of the velko package in $control"; exit 1; }
devices=$("$velko" --list-devices | sed -n 's/^\([^# ][^ ]*\).*/\1/p') || { echo "velko --list-devices failed"; exit 1; }
fails=0
for d in $devices; do
  printf '%s\n' "$description" | grep -qw "PIC$d" || { echo "PIC$d is not in the package's description"; fails=1; }
done
for named in $(printf '%s\n' "$description" | grep -o 'PIC[0-9A-Z]*'); do
  case $named in PIC) continue ;; esac
  printf '%s\n' $devices | grep -qx "${named#PIC}" || { echo "$named, in the package's description, is no chip of -d"; fails=1; }
done
[ $fails -eq 0 ] && echo "the description names the $(echo $devices | wc -w) chips"
exit $fails
