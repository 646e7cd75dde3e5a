#!/usr/bin/env bash
# Counts the write() system calls of the scan session of scripts/run.sh: the whole run, and each
# file it saves in ./out. Needs strace (scripts/setup.sh installs it). Slow on a build whose
# writers write small pieces unbuffered: strace stops the program at every call.
#
#   bench/saves/session-writes.sh [--port N]
#   SD_RUN_BUILD_DIR=DIR picks the Release build the session runs (as for scripts/run.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v strace > /dev/null || { echo "session-writes.sh: strace is missing (scripts/setup.sh installs it)" >&2; exit 2; }
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
strace -f -y --seccomp-bpf -e trace=write -o "$log" "$root/scripts/run.sh" "$@"
echo
echo "write() calls of the whole run: $(grep -c ' write(' "$log" || true)"
echo "write() calls into each saved file:"
grep -o " write([0-9]*<$root/out/[^>]*>" "$log" | sed "s|.*<$root/out/||; s|>\$||" | sort | uniq -c
