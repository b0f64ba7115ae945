#!/bin/bash
# The bash completion of the command line, called the way bash calls it: a
# typed line cut into COMP_WORDS, then the function, then COMPREPLY.
# Usage: completion_test.bash COMPLETION-FILE VELKO CHIPFACTS
set -u
source "$1" || exit 1
# The device types come from the velko being completed.
PATH=$(dirname "$(realpath "$2")"):$PATH
# The chip types as the chip table names them (velko-chipfacts names).
mapfile -t CHIPS < <("$3" names)
((${#CHIPS[@]} > 0)) || { echo "no chip types from $3"; exit 1; }
# The chip types, each as PREFIX and its name make it (lower: in lower
# case), that start with TYPED, sorted as the completions are compared.
chips() {
    local prefix=$1 typed=$2 n w
    for n in "${CHIPS[@]}"; do
        w=$prefix$n
        [[ ${3-} == lower ]] && w=${w,,}
        [[ $w == "$typed"* ]] && printf '%s\n' "$w"
    done | LC_ALL=C sort | paste -sd' '
}
[[ $(complete -p velko) == "complete -F _velko velko" ]] || { echo "velko has no completion"; exit 1; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir sub
touch blink.hex OLD.HEX notes.txt sub/x.hex parport7

# The words bash hands a completion function: the line cut at blanks, and
# every "=" or ":" (of COMP_WORDBREAKS) a word of its own. The word being
# completed is the last, or the one the cursor "|" ends (a blank follows
# it): empty after a blank, "=" right after an "=".
cut() {
    local line=${1%%|*} rest='' word='' c i
    [[ $1 == *'|'* ]] && rest=${1#*|}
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
    COMP_LINE=$line$rest
    COMP_POINT=${#line}
    for word in $rest; do COMP_WORDS+=("$word"); done
}

ports='1 2 3 LPT1 LPT2 LPT3 ftdi gpio'
for p in /dev/parport[0-9]*; do [[ -e $p ]] && ports+=" $p"; done

# compopt works only while readline runs a completion function; here it
# records what the function asks of readline.
asked=''
compopt() { asked+=" $*"; }

# expect LINE CANDIDATES [COMPOPT-ARGUMENTS]: the last, when given, checked
# too. The command is velko, or as $typed names it.
fails=0
typed=velko
expect() {
    local line=$1 want=$2 got
    cut "$line"
    COMPREPLY=()
    asked=''
    _velko "$typed" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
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
expect 'velko --' '--backup --config --device --discard-backup --force --format --help --incremental --keep-eeprom --list-devices --list-settings --log --only --port --quiet --serial --serial-state --slow --sqtp --version'
expect 'velko -' '--backup --config --device --discard-backup --force --format --help --incremental --keep-eeprom --list-devices --list-settings --log --only --port --quiet --serial --serial-state --slow --sqtp --version -F -V -c -d -h -p -q'
expect 'velko batch --log registro.json --serial-state x -d 16F84A ' 'OLD.HEX blink.hex sub'
expect 'velko write --backup kept.hex -d 16F84A ' 'OLD.HEX blink.hex sub'
expect 'velko --k' '--keep-eeprom'
expect 'velko write blink.hex -q' '-q'
expect 'velko erase ' ''
# Device types, in every form of the option.
expect 'velko -d ' "$(chips '' '') auto"
expect 'velko write -d 16F' "$(chips '' 16F)"
expect 'velko --device=' "$(chips '' '') auto"
expect 'velko --device=16C' "$(chips '' 16C)"
expect 'velko -d16F8' "$(chips -d -d16F8)"
expect 'velko -qFd16C' "$(chips -qFd -qFd16C)"
expect 'velko -qd ' "$(chips '' '') auto"
expect 'velko --dev=16F62' "$(chips '' 16F62)"
# With PIC, or as gputils names them, as typed.
expect 'velko -d p16f8' "$(chips p p16f8 lower)"
expect 'velko -d PIC16F6' "$(chips PIC PIC16F6)"
expect 'velko --device=pic16f7' "$(chips pic pic16f7 lower)"
# The options' values, and the command after them, however getopt takes
# them: clustered (-qd), cut short (--dev), their word ended by "--".
expect 'velko -qd 16F84 ' 'batch blank diagnose erase id read show verify write'
expect 'velko --dev 16F84 w' 'write'
expect 'velko -qFc xt write b' 'blink.hex'
expect 'velko write -- ' 'OLD.HEX blink.hex sub'
# Formats and configuration settings.
expect 'velko read --format ' 'inhx32 inhx8m list'
expect 'velko read --format=l' 'list'
expect 'velko read --format=inhx8' 'inhx8m'
expect 'velko -d 16F84 -c ' 'cp=off cp=on hs lp osc=hs osc=lp osc=rc osc=xt pwrt=off pwrt=on rc wdt=off wdt=on xt'
expect 'velko -d 16F84 -c xt,p' 'xt,pwrt=off xt,pwrt=on'
expect 'velko -d 16f84 -c xt,wdt=o' 'off on'
expect 'velko -d PIC16C84 --config=hs,cp=' 'off on'
# The chip's own settings, as -d names it, wherever -d is on the line.
expect 'velko write -d 16F628A -c ' 'boren=off boren=on cp=off cp=on cpd=off cpd=on ecio extrcclk extrcio fosc=ecio fosc=extrcclk fosc=extrcio fosc=hs fosc=intoscclk fosc=intoscio fosc=lp fosc=xt hs intoscclk intoscio lp lvp=off lvp=on mclre=off mclre=on pwrte=off pwrte=on wdte=off wdte=on xt'
expect 'velko write -c fosc=| -d 16F628A blink.hex' 'ecio extrcclk extrcio hs intoscclk intoscio lp xt'
expect 'velko -d p16f716 --config=fosc=' 'hs lp rc xt'
expect 'velko --device=16F819 -c wrt=' '1024 1536 512 off'
expect 'velko -d 16F818 -c wrt=' '1024 512 off'
# The second word, on the chips that have one.
expect 'velko -d 16F88 -c intoscio,config2:' 'fcmen=off fcmen=on ieso=off ieso=on'
expect 'velko -d 16F87 -c config2:f' 'fcmen=off fcmen=on'
expect 'velko -d 16F84A -c config2:' ''
# Without a chip, or with -d auto, what any chip takes.
expect 'velko -c fosc=intosc' 'intoscclk intoscio'
expect 'velko -d auto -c osc=' 'hs lp rc xt'
expect 'velko -c config2:i' 'ieso=off ieso=on'
# No space after a setting, finished or not, so that a comma and the next can
# follow; a device type is finished and takes its space.
expect 'velko -d 16F84 -c x' 'xt' '-o nospace'
expect 'velko -d 16F84 -c xt,w' 'xt,wdt=off xt,wdt=on' '-o nospace'
expect 'velko -d 16F84 --config=hs,wdt=on' 'on' '-o nospace'
expect 'velko -d 16C' '16C84' ''
# A serial number: where it goes once the number is typed, then how many
# cells once the address is.
expect 'velko batch --serial 1@' '1@eeprom: 1@retlw:' '-o nospace'
expect 'velko write --serial 1000' '1000@eeprom: 1000@retlw:' '-o nospace'
expect 'velko write --serial=0x10:5@r' '5@retlw:'
expect 'velko write --serial 7@eeprom:0x10:' '1 2 3 4 5 6 7 8'
expect 'velko write --serial 7@retlw:0x3F0:%' ''
expect 'velko write --serial ' ''
# Memories, a comma-separated list too.
expect 'velko --only ' 'config eeprom id program' '-o nospace'
expect 'velko write --only program,e' 'program,eeprom' '-o nospace'
expect 'velko --only=id,c' 'id,config' '-o nospace'
# The chip's own memories, as -d names it (the 16F716 has no EEPROM), each
# once.
expect 'velko -d 16F716 --only ' 'config id program'
expect 'velko write --only program,| -d p16f716' 'program,config program,id'
expect 'velko --only eeprom,id,' 'eeprom,id,config eeprom,id,program'
expect 'velko -d PIC16F628A --only e' 'eeprom'
expect 'velko -d auto --only ' 'config eeprom id program'
# Ports: the numbers and this machine's ppdev devices; a path as typed.
expect 'velko -p ' "$ports"
expect 'velko --port=' "$ports"
expect 'velko -p ./par' './parport7'
expect 'velko -p L' 'LPT1 LPT2 LPT3'
expect 'velko -p f' 'ftdi'
expect 'velko -p g' 'gpio'
# HEX files (either case) and folders for FILE, once.
expect 'velko write ' 'OLD.HEX blink.hex sub'
expect 'velko -d 16F84 verify b' 'blink.hex'
expect 'velko read -d 16F84 sub/' 'sub/x.hex'
expect 'velko write blink.hex ' ''
expect 'velko show -d 16F84 bl' 'blink.hex'
expect 'velko --only eeprom write b' 'blink.hex'

# The velko typed, from the home folder as ~ names it.
mkdir home home/bin
ln -s "$(command -v velko)" home/bin/velko
HOME=$folder/home typed='~/bin/velko' expect 'velko -d 16F8' "$(chips '' 16F8)"

((fails == 0)) && echo "all completions as expected"
exit $((fails > 0))
