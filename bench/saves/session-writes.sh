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
strace -f -y --seccomp-bpf -e trace=write,execve,clone,clone3,fork,vfork -o "$log" "$root/scripts/run.sh" "$@"
echo
echo "write() calls of the whole run: $(grep -c ' write(' "$log" || true)"
# Each process and thread is named by the program it runs (a child inherits its parent's until it
# executes another); the session's own programs are the ones in the build's bin folder.
echo "write() calls of each program of the build (the session itself; the rest are the build and the checks):"
awk '
  / execve\("/ && / = 0$/ { split($0, q, "\""); n = q[2]; sub(/.*\//, "", n); prog[$1] = n; path[$1] = q[2]; next }
  / (clone|clone3|fork|vfork)\(/ && / = [0-9]+$/ { c = $NF; prog[c] = prog[$1]; path[c] = path[$1]; next }
  / write\(/ { if (path[$1] ~ /\/bin\/[^\/]+$/ && path[$1] ~ /build/) count[prog[$1]]++ }
  END { for (n in count) printf "%8d %s\n", count[n], n }
' "$log" | sort -rn
echo "write() calls into each saved file:"
grep -o " write([0-9]*<$root/out/[^>]*>" "$log" | sed "s|.*<$root/out/||; s|>\$||" | sort | uniq -c
