#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: bash completion_test.sh DIR [QUILLET_CCF]
# Sources DIR/<program> in a bash without start-up files, calls its
# completion function on each command line of the table below with the
# cursor at the end, and compares the sorted replies. Exits 1 on a mismatch.
set -u

dir=${1:?usage: completion_test.sh DIR [QUILLET_CCF]}
ccf=${2:-}
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
printf '127.0.0.1 localhost\n127.0.1.1 gw-bench gw-lab\n' >"$scratch/hosts"
: >"$scratch/codes.ccf"

# Runs in the clean bash: $1 the completion file, $2 the command line. Splits
# the line as bash does for completion (a run of word-break characters is a
# word of its own), so "D=4" arrives as D, =, 4 and "::" as one word.
# shellcheck disable=SC2016  # expanded by the inner bash
complete_line='
  set -u
  source "$1" || exit 1
  line=$2 word="" kind="" last=""
  words=()
  for (( k = 0; k < ${#line}; k++ )); do
    c=${line:k:1}
    if [[ $c == " " ]]; then
      [[ -n $word ]] && words+=("$word")
      word="" last=""
      continue
    fi
    kind=word
    [[ $COMP_WORDBREAKS == *"$c"* ]] && kind=break
    if [[ -n $word && $kind != "$last" ]]; then words+=("$word"); word=""; fi
    word+=$c last=$kind
  done
  words+=("$word")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$(( ${#words[@]} - 1 ))
  COMP_LINE=$line
  COMP_POINT=${#line}
  program=${words[0]}
  "_${program//-/_}" || exit 1
  printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
'

# quillet-ccf's completion asks the program for its protocols: the one
# under test comes first on the PATH.
path=$PATH
[[ -n $ccf ]] && path=$(cd "$(dirname "$ccf")" && pwd):$PATH
run_clean() {
  env -i PATH="$path" LC_ALL=C HOSTFILE="$scratch/hosts" bash --norc --noprofile -c "$@"
}

failed=0
fail() {
  echo "completion_test: $*" >&2
  failed=1
}

# Command line (cursor at its end) | expected replies, sorted, blank apart.
# A value after -p is matched ignoring case and offered in upper case, as the
# client folds case. "@" stands for a scratch directory holding codes.ccf.
# Replies after a colon leave out the text up to it: readline replaces only
# what follows the last colon, so ":" completes to "::1".
cases='
quillet-send |-4 -c -e -l -m -n -p
quillet-send -|-4 -c -e -l -m -n -p
quillet-send -p |TCP UDP
quillet-send /P |TCP UDP
quillet-send -p u|UDP
quillet-send -P tC|TCP
quillet-send -p x|
quillet-send -e |
quillet-send -e -|
quillet-send -m -e |-4 -c -e -l -n -p
quillet-send -c 3 -l |
quillet-send -n 127.0.0.1 /p udp -|-4 -c -e -l -m
quillet-send -n gw-|gw-bench gw-lab
quillet-send -n 127.0.0.1 < @/co|@/codes.ccf
quillet-sim --b|--bind
quillet-sim --bind |127.0.0.1 ::1
quillet-sim --bind :|:1
quillet-sim --port |
quillet-sim --delay --|
quillet-sim --ver|--version
quillet-sim -|--bind --close-after --delay --exit-after --help --max-commands --port --reset-after --silent --split --udp --version -h
quillet-sim --port 0 --udp --exit-after 5 --s|--silent --split
quillet-ccf |decode export find from-raw from-sendir help import info plot protocols render to-raw to-sendir
quillet-ccf find -|--first --in --json --limit
quillet-ccf find --in a --json --|--first --in --limit
quillet-ccf find --first --|--in --json --limit
quillet-ccf im|import
quillet-ccf import -|--format --frequency --name --set
quillet-ccf import --format |broadlink csv flipper lirc pronto raw
quillet-ccf import --format C|
quillet-ccf export --format l|lirc
quillet-ccf export --format csv -|--hex
quillet-ccf export --hex --|--format
quillet-ccf import --name a --format raw --|--frequency --name --set
quillet-ccf import --set X=1 --|--format --frequency --name --set
quillet-ccf import --frequency |
quillet-ccf import @/co|@/codes.ccf
quillet-ccf export --format raw @/co|@/codes.ccf
quillet-ccf import -- -|
quillet-ccf to-|to-raw to-sendir
quillet-ccf -|--help --version -h
quillet-ccf info -|--irp --json
quillet-ccf decode |--irp --json
quillet-ccf info --json -|--irp
quillet-ccf decode --irp |
quillet-ccf decode --irp x --json -|
quillet-ccf info -- -|
quillet-ccf to-raw -|
quillet-ccf from-raw --|--frequency --repeat-from
quillet-ccf from-raw --frequency |
quillet-ccf from-raw +9024 -4512 --r|--repeat-from
quillet-ccf to-sendir -m 1 --|--connector --number
quillet-ccf to-sendir --module -|
quillet-ccf render nec1|NEC1 NEC1-Yamaha NEC1-f16 NEC1-rnc
quillet-ccf render RC6|RC6 RC6-6-20 RC6-M-16 RC6-M-24 RC6-M-28 RC6-M-32 RC6-M-56
quillet-ccf render rca|RCA RCA-38 RCA-38\(Old\) RCA\(Old\)
quillet-ccf render rc5 |D= F= T=
quillet-ccf render NEC1 d=4 |F= S=
quillet-ccf render NEC1 D=4 s|S=
quillet-ccf render NEC1 D=|
quillet-ccf render Foo |
quillet-ccf render kaseikyo m=1 |D= E= F= N= S=
quillet-ccf render apple p|PairID=
quillet-ccf render nec1-y2 |D= F= S=
quillet-ccf render rc6a D=1 |F= S= T=
quillet-ccf render dish_network f=1 |D= S=
quillet-ccf render -|--irp
quillet-ccf render --irp |
quillet-ccf render --irp x |
quillet-ccf render --irp x -|
quillet-ccf protocols -|--json
quillet-ccf protocols nec2|NEC2 NEC2-f16
quillet-ccf protocols --json sony|Sony12 Sony15 Sony20 Sony8 SonyDSP SonyDSP_relaxed
quillet-ccf decode < @/co|@/codes.ccf
quillet-ccf plot 0000 > @/co|@/codes.ccf
'

while IFS='|' read -r line expected; do
  [[ -z $line ]] && continue
  # Protocol names come from the program.
  [[ -z $ccf && $line == 'quillet-ccf '@(render|protocols)' '* ]] && continue
  line=${line//@/$scratch}
  expected=${expected//@/$scratch}
  program=${line%% *}
  if ! got=$(run_clean "$complete_line" _ "$dir/$program" "$line" 2>"$scratch/stderr"); then
    fail "'$line': the completion function failed: $(cat "$scratch/stderr")"
    continue
  fi
  if [[ -s $scratch/stderr ]]; then
    fail "'$line': wrote to standard error: $(cat "$scratch/stderr")"
  fi
  if [[ ${got% } != "$expected" ]]; then
    fail "'$line': expected [$expected], got [${got% }]"
  fi
done <<<"$cases"

for program in quillet-send quillet-sim quillet-ccf; do
  expected="complete -F _${program//-/_} $program"
  # shellcheck disable=SC2016  # expanded by the inner bash
  got=$(run_clean 'source "$1" && complete -p "$2"' _ "$dir/$program" "$program" 2>&1)
  [[ $got == "$expected" ]] || fail "$program: expected registration [$expected], got [$got]"
  first=$(head -n 1 "$dir/$program")
  [[ $first == '# SPDX-License-Identifier: MIT' ]] ||
    fail "$program: starts with [$first]; a sourced file starts with its licence, no shebang"
done

# render offers every name `quillet-ccf protocols` lists (some hold a
# blank), quoted for the shell.
if [[ -n $ccf ]]; then
  listed=$("$ccf" protocols | sed -n 's/^protocol  //p' |
    while read -r name; do printf '%q\n' "$name"; done | sort | tr '\n' ' ')
  offered=$(run_clean "$complete_line" _ "$dir/quillet-ccf" "quillet-ccf render " 2>&1)
  [[ ${offered% } == "${listed% }" && -n ${listed// /} ]] ||
    fail "render offers [${offered% }], quillet-ccf lists [${listed% }]"
fi

exit "$failed"
