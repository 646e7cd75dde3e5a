#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what .clang-format makes of it.
# Uses the clang-format that scripts/setup.sh installs (Debian `clang-format`).
# Usage: scripts/check-format.sh [files...]   (default: every tracked *.c *.cc *.cpp *.h *.hpp)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
formatter="${CLANG_FORMAT:-clang-format}"
if ! command -v "$formatter" > /dev/null; then
  echo "check-format.sh: $formatter is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
fi
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi
# --dry-run -Werror reports every line that would change and exits non-zero if any would.
printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$formatter" --style=file --dry-run -Werror
