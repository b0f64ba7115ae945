# bash completion for velko's command line: commands, options, device
# types, file formats, configuration settings, memories, HEX files and
# ppdev ports.
# Needs bash alone (not the bash-completion package's helpers).

_velko()
{
    local i word
    # bash cuts words at every character of COMP_WORDBREAKS, "=" and ":"
    # among them: "--device=16F8" arrives as "--device", "=", "16F8". The
    # words are joined back across "=" and ":" as the shell would see them.
    local -a words=()
    local cword=0 join=0
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        word=${COMP_WORDS[i]}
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

    local options='-d --device -p --port -c --config --only --keep-eeprom --incremental --slow
                   --format -F --force -q --quiet -h --help -V --version --list-devices
                   --serial --sqtp --serial-state --log --backup --discard-backup'
    local commands='write batch verify erase blank read id show diagnose'
    local formats='inhx32 inhx8m list'
    local memories='program id config eeprom'
    local settings='xt lp rc hs osc=xt osc=lp osc=rc osc=hs wdt=on wdt=off
                    pwrt=on pwrt=off cp=on cp=off'

    # The command and its file so far, past the options and their values.
    local command='' file=''
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        case $word in
            -d | --device | -p | --port | -c | --config | --format | --only | --serial | --sqtp | --serial-state | --log | --backup | --discard-backup) ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then command=$word; else file=$word; fi
                ;;
        esac
    done

    # The option whose value is being typed: the word before, or the word
    # itself in the forms --device=16F84 and -d16F84.
    local option='' prefix=''
    case ${words[cword - 1]} in
        -d | --device | -p | --port | -c | --config | --format | --only | --serial | --sqtp | --serial-state | --log | --backup | --discard-backup) ((cword > 1)) && option=${words[cword - 1]} ;;
    esac
    if [[ -z $option ]]; then
        case $cur in
            --device=* | --port=* | --config=* | --format=* | --only=* | --sqtp=* | --serial-state=* | --log=* | --backup=* | --discard-backup=*)
                option=${cur%%=*}
                prefix=${cur%%=*}=
                ;;
            -[dpc]?*)
                option=${cur:0:2}
                prefix=$option
                ;;
        esac
    fi
    local value=${cur#"$prefix"}

    local -a found=()
    case $option in
        -d | --device)
            # The chip types of the velko being completed, from its chip table.
            local devices
            devices="$("${1:-velko}" --list-devices 2>/dev/null | sed -n 's/^\([^# ][^ ]*\).*/\1/p') auto"
            mapfile -t found < <(compgen -W "$devices" -- "$value")
            ;;
        --format)
            mapfile -t found < <(compgen -W "$formats" -- "$value")
            ;;
        -c | --config | --only)
            # A comma-separated list: the last item is completed, and no
            # space follows it, so that a comma and another may.
            compopt -o nospace 2>/dev/null
            local given='' items=$settings
            [[ $option == --only ]] && items=$memories
            [[ $value == *,* ]] && given=${value%,*},
            mapfile -t found < <(compgen -W "$items" -- "${value##*,}")
            found=("${found[@]/#/$given}")
            ;;
        --sqtp | --serial-state | --log | --backup | --discard-backup)
            compopt -o filenames 2>/dev/null
            mapfile -t found < <(compgen -f -- "$value")
            ;;
        --serial)
            # START[:STEP]@eeprom:ADDR[:BYTES] or @retlw:ADDR[:WORDS]: the places
            # after the number.
            if [[ $value == *@* ]]; then
                compopt -o nospace 2>/dev/null
                mapfile -t found < <(compgen -W "${value%%@*}@eeprom: ${value%%@*}@retlw:" -- "$value")
            fi
            ;;
        -p | --port)
            if [[ $value == [/.~]* ]]; then
                compopt -o filenames 2>/dev/null
                mapfile -t found < <(compgen -f -- "$value")
            else
                mapfile -t found < <(compgen -W "1 2 3 LPT1 LPT2 LPT3" -- "$value")
                for word in /dev/parport[0-9]*; do
                    [[ -e $word && $word == "$value"* ]] && found+=("$word")
                done
            fi
            ;;
        *)
            if [[ $cur == -* ]]; then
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
