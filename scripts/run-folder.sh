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
set -euo pipefail

fail() { echo "run-folder.sh: $*" >&2; exit 1; }

[ $# -eq 4 ] || { echo "usage: scripts/run-folder.sh BUILD RUN PORT fresh|keep" >&2; exit 2; }
build="$1" run="$2" port="$3" kind="$4"
case "$kind" in fresh | keep) ;; *) fail "the last argument is \"$kind\", not fresh or keep" ;; esac
[[ "$port" =~ ^[0-9]+$ ]] || fail "the port \"$port\" is not a number"

if [ "$kind" = fresh ]; then
  rm -rf "$run"
fi
# The lock's machine is new at every start.
rm -rf "$run/runtime"
mkdir -p "$run/windows/twain_32" "$run/data/Lumora Hub" "$run/data/Lumora Grand" "$run/documents" "$run/runtime" ||
  fail "the run folder $run cannot be made"
# The libraries and their tables are the build's; the compression library's settings file only
# when there is none.
cp "$build/lib/libtwain_32.so" "$run/windows/TWAIN_32.dll"
cp "$build/lib/netsource.ds" "$run/windows/twain_32/netsource.ds"
cp "$build/lib/libcompactpdf.so" "$build"/lib/nlay*.cfg "$run/windows/"
[ -e "$run/windows/compactpdf.ini" ] || cp "$build/lib/compactpdf.ini" "$run/windows/"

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
