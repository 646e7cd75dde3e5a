#!/usr/bin/env bash
# Lays out the folder scandesk runs in for scripts/run.sh: a Windows folder of its own with the
# data source manager, netsource.ds and the compression library; the profiles' folders; a
# documents folder (the source's settings and favourites live there); a machine of its own for the
# one-source lock.
#
#   scripts/run-folder.sh BUILD RUN PORT fresh|keep
#     BUILD  the build tree whose lib/ holds what the run needs
#     RUN    the run folder
#     PORT   the simulator's port, written into the source's profile
#     fresh  the run folder is made anew: profiles that name the port and no more
#     keep   what a person made between starts stays (scandesk's profile, the source's settings
#            and favourites, the compression library's settings); only what is missing is made,
#            the libraries are the build's, and the source's profile names PORT
#
# A folder serves one start at a time. While a program runs from it (a first desktop start when a
# second is made), or the start that laid it out still runs (its scandesk not up yet), nothing of
# it is touched: the second start is refused with a message that names
# the running program and the port its source was given, since the source reads its profile at
# every open and a new port, new libraries or a new runtime folder (the one-source lock's machine)
# would take the running one's scanner from under it. The script says on its standard output what
# it did.
set -euo pipefail

fail() { echo "run-folder.sh: $*" >&2; exit 1; }

[ $# -eq 4 ] || { echo "usage: scripts/run-folder.sh BUILD RUN PORT fresh|keep" >&2; exit 2; }
build="$1" run="$2" port="$3" kind="$4"
case "$kind" in fresh | keep) ;; *) fail "the last argument is \"$kind\", not fresh or keep" ;; esac
[[ "$port" =~ ^[0-9]+$ ]] || fail "the port \"$port\" is not a number"

# The processes that run from the folder: those that have a file of its Windows folder loaded, or
# were started on it (its Windows or runtime folder in their environment, as scripts/run.sh starts
# scandesk before anything is loaded). This script, every process it started (its subshells and
# their commands inherit the caller's environment, which may name the folder) and the processes
# that started it are not counted.
parent_of() {  # parent_of PID: the fourth field of /proc/PID/stat, after the name in parentheses
  local stat
  stat="$(< "/proc/$1/stat")" 2> /dev/null || return 1
  stat="${stat##*) }"
  set -- $stat
  echo "$2"
}
ancestors=" "
pid=$$
while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
  ancestors+="$pid "
  pid="$(parent_of "$pid")" || break
done
# The start time of PID (the 22nd field of /proc/PID/stat), which tells it from a later process
# given the same number.
started_at() {
  local stat
  stat="$(< "/proc/$1/stat")" 2> /dev/null || return 1
  stat="${stat##*) }"
  set -- $stat
  echo "${20}"
}
# True when PID is this script or one of the processes it started.
ours() {
  local pid="$1"
  while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
    [ "$pid" != "$$" ] || return 0
    pid="$(parent_of "$pid")" || return 1
  done
  return 1
}
running_from() {
  local windows runtime real_windows real_runtime file pid
  windows="$(cd "$1" 2> /dev/null && pwd)/windows" || return 0
  runtime="${windows%/windows}/runtime"
  real_windows="$(readlink -f "$windows" 2> /dev/null || echo "$windows")"
  real_runtime="$(readlink -f "$runtime" 2> /dev/null || echo "$runtime")"
  {
    grep -lsF -e "$real_windows/" /proc/[0-9]*/maps
    grep -lszxF -e "SD_WINDOWS_DIR=$windows" -e "SD_WINDOWS_DIR=$real_windows" \
      -e "XDG_RUNTIME_DIR=$runtime" -e "XDG_RUNTIME_DIR=$real_runtime" /proc/[0-9]*/environ
    # The start that laid the folder out last, while it runs: its scandesk may not be up yet.
    local starter started
    if read -r starter started < "$1/starter" 2> /dev/null && [ -n "$started" ] &&
      [ "$(started_at "$starter" 2> /dev/null)" = "$started" ]; then
      echo "/proc/$starter/stat"
    fi
    true # a grep that finds nothing ends the script under set -e
  } | while IFS= read -r file; do
    pid="${file#/proc/}"
    pid="${pid%%/*}"
    case "$ancestors" in *" $pid "*) continue ;; esac
    # A process that has ended meanwhile (one of the greps above) runs nothing.
    [ -e "/proc/$pid/stat" ] || continue
    ! ours "$pid" || continue
    echo "$pid"
  done | sort -nu
}
# The port the source's profile gives the running program's source.
profile_port() {
  awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s); return tolower(s) }
    /^[ \t]*\[/ { name = $0; sub(/^[ \t]*\[/, "", name); sub(/\].*$/, "", name); inDebug = trim(name) == "debug"; next }
    inDebug && index($0, "=") > 0 && trim(substr($0, 1, index($0, "=") - 1)) == "http port" {
      value = substr($0, index($0, "=") + 1); sub(/^[ \t]+/, "", value); sub(/[ \t\r]+$/, "", value)
      print value; exit
    }
  ' "$1/data/Lumora Hub/netsource.INI" 2> /dev/null || true
}
# Two starts made at once take turns: the second finds the first's mark, or its programs.
mkdir -p "$(dirname "$run")" || fail "the run folder $run cannot be made"
exec {lock}> "$run.lock" || fail "the lock $run.lock cannot be made"
flock "$lock"
running=""
[ ! -d "$run" ] || running="$(running_from "$run" | tr '\n' ' ' | sed 's/ $//')"
if [ -n "$running" ]; then
  used_port="$(profile_port "$run")"
  fail "scandesk already runs from $run (process $running) with the simulator on 127.0.0.1:${used_port:-unknown}:" \
    "a second start would change what it uses; end it first, or use the one that runs"
fi

if [ "$kind" = fresh ]; then
  rm -rf "$run"
fi
# The lock's machine is new at every start.
rm -rf "$run/runtime"
mkdir -p "$run/windows/twain_32" "$run/data/Lumora Hub" "$run/data/Lumora Grand" "$run/documents" "$run/runtime" ||
  fail "the run folder $run cannot be made"

# Writes a new file beside the target and renames it over the target: whoever has the old one
# loaded keeps it whole.
install_file() {  # install_file SOURCE TARGET
  local part
  part="$(dirname "$2")/.$(basename "$2").new.$$"
  cp "$1" "$part" && mv -f "$part" "$2" || { rm -f "$part"; fail "$2 cannot be installed from $1"; }
}
# The libraries and their tables are the build's; the compression library's settings file only
# when there is none.
install_file "$build/lib/libtwain_32.so" "$run/windows/TWAIN_32.dll"
install_file "$build/lib/netsource.ds" "$run/windows/twain_32/netsource.ds"
install_file "$build/lib/libcompactpdf.so" "$run/windows/libcompactpdf.so"
for table in "$build"/lib/nlay*.cfg; do
  install_file "$table" "$run/windows/$(basename "$table")"
done
[ -e "$run/windows/compactpdf.ini" ] || install_file "$build/lib/compactpdf.ini" "$run/windows/compactpdf.ini"

# scandesk's profile: the start-up choice of a new one; a person's own stays as it is.
app_profile="$run/data/Lumora Grand/scandesk.INI"
[ -e "$app_profile" ] || printf '[Settings]\nStartup=0\n' > "$app_profile"

# The source's profile names the simulator's port; every other line a person's start left stays.
# Section and key names are matched as the profile functions match them: without case, and
# without the blanks around them.
source_profile="$run/data/Lumora Hub/netsource.INI"
if [ ! -s "$source_profile" ]; then
  printf '[Debug]\nhttp port=%s\n' "$port" > "$source_profile"
else
  awk -v port="$port" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s); return tolower(s) }
    function put() { if (!done) { print "http port=" port; done = 1 } }
    /^[ \t]*\[/ {
      if (inDebug) put()
      name = $0; sub(/^[ \t]*\[/, "", name); sub(/\].*$/, "", name)
      inDebug = trim(name) == "debug"
      if (inDebug) debugSeen = 1
      print; next
    }
    inDebug && index($0, "=") > 0 && trim(substr($0, 1, index($0, "=") - 1)) == "http port" {
      if (!done) { print "http port=" port; done = 1 }
      next
    }
    { print }
    END {
      if (inDebug) put()
      else if (!debugSeen) { print "[Debug]"; print "http port=" port }
    }
  ' "$source_profile" > "$source_profile.new" || fail "the source's profile $source_profile cannot be read"
  mv "$source_profile.new" "$source_profile"
fi

# The mark of this start (the script that called this one): until it ends, the folder is in use.
echo "$PPID $(started_at "$PPID")" > "$run/starter" || fail "the run folder $run cannot be marked"

if [ "$kind" = fresh ]; then
  echo "run-folder.sh: $run laid out anew from $build"
else
  echo "run-folder.sh: $run laid out from $build, what a person made kept"
fi
