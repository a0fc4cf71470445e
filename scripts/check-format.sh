#!/usr/bin/env bash
# Checks that every C++ file of src, tests and bench follows .clang-format; names each file that
# does not and fails. Fix one with: clang-format -i FILE
set -uo pipefail
cd "$(dirname "$0")/.."
files=$(find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print | sort)
[ -n "$files" ] || { echo "no C++ files found" >&2; exit 1; }
failed=$(printf '%s\n' "$files" | xargs clang-format --dry-run -Werror 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ -n "$failed" ]; then
  echo "Not formatted (clang-format -i FILE):"
  printf '  %s\n' $failed
  exit 1
fi
echo "$(printf '%s\n' "$files" | wc -l) files formatted"
