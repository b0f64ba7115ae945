# bash completion for velko's command line: commands, options, device
# types, file formats, configuration settings and memories (the chip's own,
# as velko lists them), serial numbers, HEX files and ppdev ports.
# Needs bash alone (not the bash-completion package's helpers).

# The long options, and those of them that take a value.
_velko_long='--device --port --config --only --keep-eeprom --incremental --slow --format --force --quiet --help
             --version --list-devices --list-settings --serial --sqtp --serial-state --log --backup
             --discard-backup'
_velko_valued=' --device --port --config --format --only --serial --sqtp --serial-state --log --backup --discard-backup '

# What an option word names, as getopt reads it, in _velko_option (the long
# option that takes a value, "" for any other word), _velko_inline (1 when
# the value is in the word itself: --device=16F84, -d16F84, -qd16F84),
# _velko_value and _velko_prefix (what comes before the value in the word).
# A long option may be cut short while it is the only one it could be
# (--dev is --device); short options may come together (-qd 16F84).
_velko_named()
{
    local word=$1 name option k c letters
    _velko_option='' _velko_inline=0 _velko_value='' _velko_prefix=''
    if [[ $word == --?* ]]; then
        name=${word%%=*}
        for option in $_velko_long; do
            if [[ $option == "$name" ]]; then
                _velko_option=$option
                break
            fi
            if [[ $option == "$name"* ]]; then
                [[ -n $_velko_option ]] && { _velko_option=''; return; }  # more than one
                _velko_option=$option
            fi
        done
        [[ $_velko_valued == *" $_velko_option "* ]] || { _velko_option=''; return; }
        if [[ $word == *=* ]]; then
            _velko_inline=1
            _velko_value=${word#*=}
            _velko_prefix=$name=
        fi
        return
    fi
    [[ $word == -?* ]] || return
    letters=${word#-}
    for ((k = 0; k < ${#letters}; k++)); do
        c=${letters:k:1}
        case $c in
            [FqhV]) ;;
            d | p | c)
                case $c in
                    d) _velko_option=--device ;;
                    p) _velko_option=--port ;;
                    c) _velko_option=--config ;;
                esac
                if ((k + 1 < ${#letters})); then
                    _velko_inline=1
                    _velko_value=${letters:k+1}
                    _velko_prefix=-${letters:0:k+1}
                fi
                return
                ;;
            *) return ;;
        esac
    done
}

_velko()
{
    local i word
    # The velko being completed, as typed (~/bin/velko too).
    local velko=${1:-velko}
    [[ $velko == "~/"* ]] && velko=$HOME/${velko:2}
    # bash cuts words at every character of COMP_WORDBREAKS, "=" and ":"
    # among them: "--device=16F8" arrives as "--device", "=", "16F8". The
    # words are joined back across "=" and ":" as the shell would see them,
    # where no blank parts them on the line ("-c fosc= -d 16F628A" is
    # three words).
    local -a words=()
    local cword=0 join=0 at=0 rest blank
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        word=${COMP_WORDS[i]}
        rest=${COMP_LINE:at}
        blank=${rest%%[![:space:]]*}
        if [[ -n $blank && ${rest:${#blank}} == "$word"* ]]; then
            join=0
            ((at += ${#blank}))
        fi
        ((at += ${#word}))
        if ((i > 0)) && [[ $word == [=:]* || $join == 1 ]]; then
            words[${#words[@]} - 1]+=$word
        else
            words+=("$word")
        fi
        join=0
        [[ $word == *[=:] ]] && join=1
        ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
    done
    local cur=${words[cword]}

    local options="-d -p -c -F -q -h -V $_velko_long"
    local commands='write batch verify erase blank read id show diagnose'
    local formats='inhx32 inhx8m list'
    local memories='program id config eeprom'

    # The words as getopt reads them: the command and its file so far (the
    # words before this one that are no option nor an option's value), the
    # chip -d names anywhere on the line, and the option whose value is
    # being typed: the word before, or this word itself (--device=16F84,
    # -d16F84). After "--" every word is an argument.
    local command='' file='' device='' pending='' option='' prefix='' ended=0
    for ((i = 1; i < ${#words[@]}; i++)); do
        word=${words[i]}
        if ((i == cword)); then
            option=$pending
            pending=''
            if [[ -z $option && $ended == 0 ]]; then
                _velko_named "$word"
                ((_velko_inline)) && option=$_velko_option prefix=$_velko_prefix
            fi
            continue
        fi
        if [[ -n $pending ]]; then
            [[ $pending == --device ]] && device=$word
            pending=''
            continue
        fi
        if ((ended == 0)) && [[ $word == -?* ]]; then
            [[ $word == -- ]] && { ended=1; continue; }
            _velko_named "$word"
            if ((_velko_inline)); then
                [[ $_velko_option == --device ]] && device=$_velko_value
            else
                pending=$_velko_option
            fi
            continue
        fi
        if ((i < cword)); then
            if [[ -z $command ]]; then command=$word; else file=$word; fi
        fi
    done
    local value=${cur#"$prefix"}

    local -a found=()
    local names
    case $option in
        --device)
            # The chip types of the velko being completed, from its chip
            # table: as -d names them, with PIC, or as gputils does (p16f84a).
            names=$("$velko" --list-devices 2>/dev/null | sed -n 's/^\([^# ][^ ]*\).*/\1/p')
            if [[ $value == [pP]* ]]; then
                for word in $names; do
                    printf -v word '%s ' "PIC$word" "pic${word,,}" "P$word" "p${word,,}"
                    names+=" $word"
                done
            else
                names+=' auto'
            fi
            mapfile -t found < <(compgen -W "$names" -- "$value")
            ;;
        --format)
            mapfile -t found < <(compgen -W "$formats" -- "$value")
            ;;
        --config | --only)
            # A comma-separated list: the last item is completed, and no
            # space follows it, so that a comma and another may. The
            # settings are those velko lists for -d's chip (each chip's
            # without one, or with -d auto).
            compopt -o nospace 2>/dev/null
            local given='' items=$memories chip row
            [[ $device == [aA][uU][tT][oO] ]] && device=''
            if [[ $option == --config ]]; then
                items=$("$velko" --list-settings ${device:+-d "$device"} 2>/dev/null)
            elif [[ -n $device ]]; then
                # The memories of -d's chip, from its row of the chip
                # table: a chip whose row gives no EEPROM size has none
                # (the 16F716). A chip velko does not know gets them all.
                chip=${device^^}
                chip=${chip#PIC}
                chip=${chip#P}
                while read -r word row; do
                    [[ $word == "$chip" ]] && break
                    row=''
                done < <("$velko" --list-devices 2>/dev/null)
                [[ -n $row && $row != *'EEPROM de '* ]] && items=${memories/ eeprom/}
            fi
            if [[ $option == --only && $value == *,* ]]; then
                # Each memory once: those the list names already go.
                local -a listed
                IFS=, read -ra listed <<<"${value%,*}"
                items=" $items "
                for word in "${listed[@]}"; do items=${items/ "$word" / }; done
            fi
            [[ $value == *,* ]] && given=${value%,*},
            mapfile -t found < <(compgen -W "$items" -- "${value##*,}")
            found=("${found[@]/#/$given}")
            ;;
        --sqtp | --serial-state | --log | --backup | --discard-backup)
            compopt -o filenames 2>/dev/null
            mapfile -t found < <(compgen -f -- "$value")
            ;;
        --serial)
            # START[:STEP]@eeprom:ADDR[:BYTES] or @retlw:ADDR[:WORDS]: once
            # the number is typed, the places; once the address is, the
            # count of cells, 1 to 8.
            compopt -o nospace 2>/dev/null
            local number=${value%%@*}
            if [[ $value == *@*:*:* ]]; then
                for word in 1 2 3 4 5 6 7 8; do
                    [[ ${value%:*}:$word == "$value"* ]] && found+=("${value%:*}:$word")
                done
            elif [[ $value == *@* || $value == [0-9]* ]] && [[ $number == [0-9]* ]]; then
                mapfile -t found < <(compgen -W "$number@eeprom: $number@retlw:" -- "$value")
            fi
            ;;
        --port)
            if [[ $value == [/.~]* ]]; then
                compopt -o filenames 2>/dev/null
                mapfile -t found < <(compgen -f -- "$value")
            else
                mapfile -t found < <(compgen -W "1 2 3 LPT1 LPT2 LPT3 ftdi gpio" -- "$value")
                for word in /dev/parport[0-9]*; do
                    [[ -e $word && $word == "$value"* ]] && found+=("$word")
                done
            fi
            ;;
        *)
            if [[ $cur == -* && $ended == 0 ]]; then
                mapfile -t found < <(compgen -W "$options" -- "$cur")
            elif [[ -z $command ]]; then
                mapfile -t found < <(compgen -W "$commands" -- "$cur")
            elif [[ -z $file ]]; then
                case $command in
                    write | batch | verify | read | show)
                        # HEX files, and folders to find them in.
                        compopt -o filenames 2>/dev/null
                        mapfile -t found < <(compgen -f -X '!*.[hH][eE][xX]' -- "$cur"; compgen -d -- "$cur")
                        ;;
                esac
            fi
            ;;
    esac
    found=("${found[@]/#/$prefix}")

    # What readline replaces is the text after the last word break in the
    # word, so the candidates lose what comes before it.
    local cut=${cur%"${cur##*[=:]}"}
    [[ -n $cut ]] && found=("${found[@]#"$cut"}")
    COMPREPLY=("${found[@]}")
}
complete -F _velko velko
