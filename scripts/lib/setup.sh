# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by scripts/demo and scripts/test: installs what a Debian or Ubuntu
# machine lacks before they start, and nothing when everything is there.
#
# A need is a Debian package, or package:command when the package is wanted
# for a command that must also be found (on PATH, or an absolute path): a
# package can be installed while its command is not where this run looks.

# The packages each command needs, one copy for both scripts and the README.
SETUP_DEMO="cmake make g++ nlohmann-json3-dev"

setup_package_installed() {
  # Without dpkg there is no telling: the commands' checks decide.
  command -v dpkg-query >/dev/null 2>&1 || return 0
  case $(dpkg-query -W -f='${db:Status-Abbrev}\n' "$1" 2>/dev/null) in ii*) ;; *) return 1 ;; esac
}

# Whether one need is met: its package installed and its command found.
setup_have() {
  local package=${1%%:*} command=
  case $1 in *:*) command=${1#*:} ;; esac
  setup_package_installed "$package" || return 1
  case $command in
    "") ;;
    /*) [ -x "$command" ] || return 1 ;;
    *) command -v "$command" >/dev/null 2>&1 || return 1 ;;
  esac
}

# The packages of the needs given that are not met, one line, each once.
setup_missing() {
  local need package missing=" "
  for need in "$@"; do
    package=${need%%:*}
    setup_have "$need" || case $missing in *" $package "*) ;; *) missing="$missing$package " ;; esac
  done
  missing=${missing# }
  echo "${missing% }"
}

# setup_install WHO NEED...: installs the packages of the needs that dpkg
# lacks, as root or through sudo -n. Returns 1 when any is still missing
# after, having said why in one line (the command to run when it cannot).
setup_install() {
  local who=$1 need package missing=() offered=() absent=() as=() log
  shift
  for need in "$@"; do
    package=${need%%:*}
    setup_package_installed "$package" && continue
    case " ${missing[*]} " in *" $package "*) continue ;; esac
    missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "$who: missing ${missing[*]}, and there is no apt-get here to install them" >&2
    return 1
  fi
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      as=(sudo -n)
    else
      echo "$who: missing packages; install them with:" \
        "sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "$who: installing ${missing[*]}"
  log=$(mktemp)
  # A fresh machine has no package lists, and old ones may name versions
  # the archive no longer holds.
  if ! "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update >"$log" 2>&1; then
    echo "$who: apt-get update failed:" >&2
    tail -n 10 "$log" >&2
  fi
  for package in "${missing[@]}"; do
    case $(apt-cache policy "$package" 2>/dev/null) in
      *"Candidate: ("* | "") absent+=("$package") ;;
      *) offered+=("$package") ;;
    esac
  done
  local install=("${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y
    --no-install-recommends)
  if [ ${#offered[@]} -gt 0 ] && ! "${install[@]}" "${offered[@]}" >>"$log" 2>&1; then
    # One that will not install must not hold the others back.
    for package in "${offered[@]}"; do
      "${install[@]}" "$package" >>"$log" 2>&1 || true
    done
  fi
  local left=()
  for package in "${missing[@]}"; do
    setup_package_installed "$package" || left+=("$package")
  done
  if [ ${#left[@]} -gt 0 ]; then
    if [ ${#absent[@]} -gt 0 ]; then
      echo "$who: apt offers no ${absent[*]} on this machine" >&2
    fi
    if [ ${#offered[@]} -gt 0 ]; then
      echo "$who: not installed: ${left[*]} (apt-get's output: $log)" >&2
      tail -n 5 "$log" >&2
    else
      rm -f "$log"
    fi
    return 1
  fi
  rm -f "$log"
  echo "$who: installed ${missing[*]}"
}
