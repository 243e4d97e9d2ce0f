#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# package_contents.sh CPACK_CONFIG GENERATOR EXPECTED NAME_PATTERN [KEEP_DIR]
# Makes one package with cpack in a scratch directory and compares the files
# it holds, one path per line, with EXPECTED; the package's file name must
# match NAME_PATTERN. Archives are listed without their top directory. A
# package that passes is copied into KEEP_DIR when one is given.
set -euo pipefail
config=$1 generator=$2 expected=$3 pattern=$4 keep=${5:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! cpack --config "$config" -G "$generator" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "cpack -G $generator failed" >&2
  exit 1
fi
shopt -s nullglob
made=("$scratch"/*.deb "$scratch"/*.tar.gz "$scratch"/*.zip)
if [ "${#made[@]}" != 1 ]; then
  echo "expected one package, cpack made: ${made[*]##*/}" >&2
  exit 1
fi
package=${made[0]}
# shellcheck disable=SC2053 # the pattern is a glob on purpose
if [[ ${package##*/} != $pattern ]]; then
  echo "package ${package##*/} is not named $pattern" >&2
  exit 1
fi

case $generator in
  DEB) dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's|^\./||' ;;
  *) cmake -E tar tf "$package" | sed 's|^[^/]*/||' ;;
esac | grep -v '/$' | grep . | sort >"$scratch/held"
grep -v '^#' "$expected" | grep . | sort >"$scratch/wanted"
missing=$(comm -23 "$scratch/wanted" "$scratch/held")
unexpected=$(comm -13 "$scratch/wanted" "$scratch/held")
if [ -n "$missing$unexpected" ]; then
  echo "${package##*/} differs from $expected" >&2
  [ -z "$missing" ] || printf 'missing: %s\n' $missing >&2
  [ -z "$unexpected" ] || printf 'unexpected: %s\n' $unexpected >&2
  exit 1
fi
echo "${package##*/}: $(wc -l <"$scratch/held") files, as listed"
[ -z "$keep" ] || cp "$package" "$keep/"
