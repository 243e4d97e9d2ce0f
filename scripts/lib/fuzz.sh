# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by scripts/test and scripts/fuzz: the fuzz targets, how they are
# built, and how a failing input is shown.

FUZZ_TARGETS=(ccf command_line ccf_info formats irp)
FUZZ_NEEDS="cmake:cmake make:make g++:g++ nlohmann-json3-dev clang:clang++ libclang-rt-14-dev
  libfuzzer-14-dev"

# fuzz_build DIR JOBS
fuzz_build() {
  local out
  out=$(cmake -S . -B "$1" -DCMAKE_CXX_COMPILER=clang++ -DQUILLET_FUZZ=ON -DQUILLET_TESTS=OFF \
    -DQUILLET_WERROR=ON 2>&1) || { printf '%s\n' "$out"; return 1; }
  cmake --build "$1" -j "$2" --target "${FUZZ_TARGETS[@]/%/_fuzz}"
}

# A file's bytes as text, with what is not printable escaped, and in hex
# when there is any such byte but a tab or a newline.
show_bytes() {
  local file=$1 byte text="" plain=true more=""
  for byte in $(head -c 2048 "$file" | od -An -v -tx1); do
    case $byte in
      5c) text+='\\' ;;
      0a) text+='\n' ;;
      09) text+='\t' ;;
      2[0-9a-f] | [3-6][0-9a-f] | 7[0-9a-e]) text+=$(printf '%b' "\\x$byte") ;;
      *) text+="\\x$byte" plain=false ;;
    esac
  done
  [ "$(wc -c <"$file")" -gt 2048 ] && more=" (the first 2048)"
  echo "  bytes$more: \"$text\""
  [ "$plain" = true ] || echo "  hex$more: $(head -c 2048 "$file" | od -An -v -tx1 | tr -s ' \n' '  ' | sed 's/^ //')"
}

# What a fuzzer's log says of a failure, without its progress lines and
# libFuzzer's and the C library's own stack frames.
fuzz_failure_lines() {
  grep -v -E '^#[0-9]+|^INFO: |NEW_FUNC|^stat::|^Done [0-9]+ runs|'\
'^ +#[0-9]+ 0x[0-9a-f]+ +(in (fuzzer::|main |_start|__libc|__sanitizer_print)|\()' "$1" |
    tail -n 20 | cut -c1-200
}

# The kept case of the same bytes, if there is one.
fuzz_kept_as() {
  local f
  for f in "tests/fuzz/corpus/$1"/*; do
    cmp -s "$f" "$2" && { echo "$f"; return 0; }
  done
  return 1
}
