#!/bin/bash
# The bash completion of the command line, called the way bash calls it: a
# typed line cut into COMP_WORDS, then the function, then COMPREPLY.
# Usage: completion_test.bash COMPLETION-FILE VELKO
set -u
source "$1" || exit 1
# The device types come from the velko being completed.
PATH=$(dirname "$(realpath "$2")"):$PATH
[[ $(complete -p velko) == "complete -F _velko velko" ]] || { echo "velko has no completion"; exit 1; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir sub
touch blink.hex OLD.HEX notes.txt sub/x.hex parport7

# The words bash hands a completion function: the line cut at blanks, and
# every "=" or ":" (of COMP_WORDBREAKS) a word of its own. The last word is
# the one being completed: empty after a blank, "=" right after an "=".
cut() {
    local line=$1 word='' c i
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        case $c in
            ' ') [[ -n $word ]] && COMP_WORDS+=("$word"); word='' ;;
            [=:]) [[ -n $word ]] && COMP_WORDS+=("$word"); COMP_WORDS+=("$c"); word='' ;;
            *) word+=$c ;;
        esac
    done
    if [[ -n $word || $line == *' ' ]]; then COMP_WORDS+=("$word"); fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
}

ports='1 2 3 LPT1 LPT2 LPT3'
for p in /dev/parport[0-9]*; do [[ -e $p ]] && ports+=" $p"; done

# compopt works only while readline runs a completion function; here it
# records what the function asks of readline.
asked=''
compopt() { asked+=" $*"; }

# expect LINE CANDIDATES [COMPOPT-ARGUMENTS]: the last, when given, checked too.
fails=0
expect() {
    local line=$1 want=$2 got
    cut "$line"
    COMPREPLY=()
    asked=''
    _velko velko "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line': got '$got', want '$want'"
        fails=$((fails + 1))
    fi
    if [[ -n ${3+set} && ${asked# } != "$3" ]]; then
        echo "FAIL: '$line': compopt '${asked# }', want '$3'"
        fails=$((fails + 1))
    fi
}

# Commands and options.
expect 'velko ' 'batch blank diagnose erase id read show verify write'
expect 'velko ve' 'verify'
expect 'velko -d 16F84 ' 'batch blank diagnose erase id read show verify write'
expect 'velko --' '--backup --config --device --discard-backup --force --format --help --incremental --keep-eeprom --list-devices --log --only --port --quiet --serial --serial-state --slow --sqtp --version'
expect 'velko batch --serial 1@' '1@eeprom: 1@retlw:'
expect 'velko batch --log registro.json --serial-state x -d 16F84A ' 'OLD.HEX blink.hex sub'
expect 'velko write --backup kept.hex -d 16F84A ' 'OLD.HEX blink.hex sub'
expect 'velko --k' '--keep-eeprom'
expect 'velko write blink.hex -q' '-q'
expect 'velko erase ' ''
# Device types, in every form of the option.
expect 'velko -d ' '16C84 16F627A 16F628A 16F648A 16F716 16F818 16F819 16F83 16F84 16F84A 16F87 16F88 auto'
expect 'velko write -d 16F' '16F627A 16F628A 16F648A 16F716 16F818 16F819 16F83 16F84 16F84A 16F87 16F88'
expect 'velko --device=' '16C84 16F627A 16F628A 16F648A 16F716 16F818 16F819 16F83 16F84 16F84A 16F87 16F88 auto'
expect 'velko --device=16C' '16C84'
expect 'velko -d16F8' '-d16F818 -d16F819 -d16F83 -d16F84 -d16F84A -d16F87 -d16F88'
# Formats and configuration settings.
expect 'velko read --format ' 'inhx32 inhx8m list'
expect 'velko read --format=l' 'list'
expect 'velko read --format=inhx8' 'inhx8m'
expect 'velko -c ' 'cp=off cp=on hs lp osc=hs osc=lp osc=rc osc=xt pwrt=off pwrt=on rc wdt=off wdt=on xt'
expect 'velko -c xt,p' 'xt,pwrt=off xt,pwrt=on'
expect 'velko -c xt,wdt=o' 'off on'
expect 'velko --config=hs,cp=' 'off on'
# No space after a setting, finished or not, so that a comma and the next can
# follow; a device type is finished and takes its space.
expect 'velko -c x' 'xt' '-o nospace'
expect 'velko -c xt,w' 'xt,wdt=off xt,wdt=on' '-o nospace'
expect 'velko --config=hs,wdt=on' 'on' '-o nospace'
expect 'velko -d 16C' '16C84' ''
# Memories, a comma-separated list too.
expect 'velko --only ' 'config eeprom id program' '-o nospace'
expect 'velko write --only program,e' 'program,eeprom' '-o nospace'
expect 'velko --only=id,c' 'id,config' '-o nospace'
# Ports: the numbers and this machine's ppdev devices; a path as typed.
expect 'velko -p ' "$ports"
expect 'velko --port=' "$ports"
expect 'velko -p ./par' './parport7'
expect 'velko -p L' 'LPT1 LPT2 LPT3'
# HEX files (either case) and folders for FILE, once.
expect 'velko write ' 'OLD.HEX blink.hex sub'
expect 'velko -d 16F84 verify b' 'blink.hex'
expect 'velko read -d 16F84 sub/' 'sub/x.hex'
expect 'velko write blink.hex ' ''
expect 'velko show -d 16F84 bl' 'blink.hex'
expect 'velko --only eeprom write b' 'blink.hex'

((fails == 0)) && echo "all completions as expected"
exit $((fails > 0))
