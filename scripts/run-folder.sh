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
# A program may still run from the folder (a first desktop start while a second is made). It is
# never harmed: each file is installed by writing a new file and renaming it over the old one, so
# the running program keeps the file it loaded; its runtime folder (the one-source lock's machine,
# which both programs then share) stays; and a fresh folder, which would pull everything from
# under it, is refused. The script says on its standard output what it did.
set -euo pipefail

fail() { echo "run-folder.sh: $*" >&2; exit 1; }

[ $# -eq 4 ] || { echo "usage: scripts/run-folder.sh BUILD RUN PORT fresh|keep" >&2; exit 2; }
build="$1" run="$2" port="$3" kind="$4"
case "$kind" in fresh | keep) ;; *) fail "the last argument is \"$kind\", not fresh or keep" ;; esac
[[ "$port" =~ ^[0-9]+$ ]] || fail "the port \"$port\" is not a number"

# The processes that run from the folder: those that have a file of its Windows folder loaded, or
# were started on it (its Windows or runtime folder in their environment, as scripts/run.sh starts
# scandesk before anything is loaded). This script and its own children are not counted.
running_from() {
  local windows runtime real_windows real_runtime file pid ppid
  windows="$(cd "$1" 2> /dev/null && pwd)/windows" || return 0
  runtime="${windows%/windows}/runtime"
  real_windows="$(readlink -f "$windows" 2> /dev/null || echo "$windows")"
  real_runtime="$(readlink -f "$runtime" 2> /dev/null || echo "$runtime")"
  {
    grep -lsF -e "$real_windows/" /proc/[0-9]*/maps
    grep -lszxF -e "SD_WINDOWS_DIR=$windows" -e "SD_WINDOWS_DIR=$real_windows" \
      -e "XDG_RUNTIME_DIR=$runtime" -e "XDG_RUNTIME_DIR=$real_runtime" /proc/[0-9]*/environ
    true # a grep that finds nothing ends the script under set -e
  } | while IFS= read -r file; do
    pid="${file#/proc/}"
    pid="${pid%%/*}"
    [ "$pid" != "$$" ] || continue
    # The parent is the fourth field of stat, after the name in parentheses.
    ppid="$(sed -n 's/^.*) [A-Za-z] \([0-9]*\) .*$/\1/p' "/proc/$pid/stat" 2> /dev/null)" || continue
    [ "$ppid" != "$$" ] || continue
    echo "$pid"
  done | sort -nu
}
running=""
[ ! -d "$run" ] || running="$(running_from "$run" | tr '\n' ' ' | sed 's/ $//')"

if [ "$kind" = fresh ]; then
  [ -z "$running" ] ||
    fail "a program runs from $run (process $running): a fresh folder would be pulled from under it; end it first"
  rm -rf "$run"
fi
# The lock's machine is new at every start, unless a program running from the folder uses it.
[ -n "$running" ] || rm -rf "$run/runtime"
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

if [ -n "$running" ]; then
  echo "run-folder.sh: $run is in use by process $running, which keeps the files it loaded: the build's" \
    "files were installed beside them and the runtime folder stays"
elif [ "$kind" = fresh ]; then
  echo "run-folder.sh: $run laid out anew from $build"
else
  echo "run-folder.sh: $run laid out from $build, what a person made kept"
fi
