#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# versions_agree.sh SOURCE_DIR VERSION
# The version is typed in a few texts that the build cannot fill in: the
# manual pages' headers and examples, and the Debian changelog's latest
# entry. Each must name VERSION, the project's.
set -u
source_dir=$1 version=$2
status=0
complain() {
  echo "$1: names version $2, the project is $version" >&2
  status=1
}
for page in "$source_dir"/man/*.1; do
  header=$(grep -m 1 '^\.TH ' "$page" | sed -n 's/.*"quillet-send \([^"]*\)".*/\1/p')
  [ "$header" = "$version" ] || complain "${page##*/} .TH" "${header:-none}"
  while read -r named; do
    [ "$named" = "$version" ] || complain "${page##*/} example" "$named"
  done < <(grep -o '^\.B quillet-[a-z]* [0-9][0-9.]*$' "$page" | sed 's/.* //')
done
latest=$(sed -n '1s/^quillet-send (\([^)]*\)).*/\1/p' "$source_dir/packaging/changelog")
[ "$latest" = "$version" ] || complain "packaging/changelog" "${latest:-none}"
exit "$status"
