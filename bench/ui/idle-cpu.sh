#!/usr/bin/env bash
# The share of a core scandesk takes while nothing happens on the screen, as a person sees it:
# scandesk started as scripts/desktop.sh starts it, on an Xvfb display of this script's own, with
# the scan-server simulator on loopback. The CPU time comes from /proc/PID/stat over a quiet spell
# with one window in front: the main window, then the source's dialog (File, first item), then the
# save dialog (after a scan), its name selected as it opens and then with the caret blinking after it.
#
#   [KEYS=N] bench/ui/idle-cpu.sh BUILD_DIR [DISPLAY_NUMBER] [SECONDS]
#
# The source's dialog and the save dialog are reached with the keyboard and the mouse at the
# places the dialog's layout gives; if a window does not come the script says so and stops.
set -euo pipefail

build="$(cd "${1:?usage: idle-cpu.sh BUILD_DIR [DISPLAY_NUMBER] [SECONDS]}" && pwd)"
display=":${2:-57}"
spell="${3:-20}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "idle-cpu.sh: $*" >&2; exit 1; }

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do DISPLAY="$display" xdpyinfo > /dev/null 2>&1 && break; sleep 0.2; done
DISPLAY="$display" xdpyinfo > /dev/null 2>&1 || fail "Xvfb on $display does not answer: $(cat "$work/xvfb.log")"

port=$((20000 + RANDOM % 20000))
run="$work/run"
"$root/scripts/run-folder.sh" "$build" "$run" "$port" fresh > /dev/null
# The page on the glass: a small grey picture is enough to scan.
python3 -c "import sys; sys.stdout.buffer.write(b'P6\n850 1100\n255\n' + bytes([200]) * (850 * 1100 * 3))" > "$work/page.ppm"
"$build/bin/scanserver" --port "$port" --log "$run/requests.log" --dpi 100 --platen "$work/page.ppm" \
  > "$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q listening "$work/server.log" 2> /dev/null && break; sleep 0.1; done

mkdir -p "$work/out"
(
  cd "$work/out"
  export DISPLAY="$display" SD_SHOW=1 SD_WINDOWS_DIR="$run/windows" XDG_DATA_HOME="$run/data" \
    XDG_DOCUMENTS_DIR="$run/documents" XDG_RUNTIME_DIR="$run/runtime"
  exec "$build/bin/scandesk"
) > "$work/scandesk.log" 2>&1 &
app=$!
pids+=("$app")

window() {  # window NAME...: the X window of one of these names, waiting up to 60 s
  local id name shown
  for _ in $(seq 1 300); do
    for id in $(DISPLAY="$display" xdotool search --name . 2> /dev/null); do
      shown="$(LC_ALL=C.UTF-8 DISPLAY="$display" xdotool getwindowname "$id" 2> /dev/null)" || continue
      for name in "$@"; do
        [ "$shown" = "$name" ] && { echo "$id"; return 0; }
      done
    done
    sleep 0.2
  done
  return 1
}
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
measure() {  # measure LABEL
  sleep 3 # what opening it started settles
  local hz before after
  hz="$(getconf CLK_TCK)"
  before="$(ticks)"
  sleep "$spell"
  after="$(ticks)"
  awk -v l="$1" -v t="$((after - before))" -v hz="$hz" -v s="$spell" \
    'BEGIN {printf "%-22s %5.2f %% of a core (%d ticks in %d s)\n", l, 100 * t / hz / s, t, s}'
}
x() { LC_ALL=C.UTF-8 DISPLAY="$display" xdotool "$@"; }

main="$(window Scandesk)" || fail "the main window never showed: $(cat "$work/scandesk.log")"
measure "main window"

# File, then its first item: the scan.
eval "$(x getwindowgeometry --shell "$main")"
x mousemove "$((X + 45))" "$((Y + 34))" click 1
menu="$(window "ファイル(F)")" || fail "the File menu never opened"
eval "$(x getwindowgeometry --shell "$menu")"
x mousemove "$((X + 30))" "$((Y + 12))" click 1
source="$(window 'Lumora スキャン')" || fail "the source's dialog never showed"
measure "source's dialog"

# Points of the dialogs from their windows' corners, as they lay out on this display.
at() {  # at WINDOW DX DY
  eval "$(x getwindowgeometry --shell "$1")"
  echo "$((X + $2)) $((Y + $3))"
}
# The server: its own dialog from the button under the preview, the address typed, OK.
x mousemove $(at "$source" 223 496) click 1
host="$(window 'ホスト選択')" || fail "the server's dialog never showed"
x mousemove $(at "$host" 195 71) click 1
x key ctrl+a Delete
x type --delay 80 127.0.0.1
x mousemove $(at "$host" 235 353) click 1
sleep 2
# Scan; the save dialog follows the page.
x mousemove $(at "$source" 604 527) click 1
save="$(window "Save As" "名前を付けて保存")" || fail "the save dialog never showed"
measure "save dialog"
# The name as Save As offers it is selected, and a selection shows no caret: End puts the caret
# after the name, where it blinks.
x key End
measure "save dialog, caret"

# With KEYS=N in the environment: N characters typed into the file name, key after key at a fast
# typist's pace (40 ms apart), as a person would see it: the share of a core while the keys come,
# and how long after the last key the program is quiet again (it has worked through every key).
[ -n "${KEYS:-}" ] || exit 0
hz="$(getconf CLK_TCK)"
x key ctrl+a BackSpace
sleep 1
text="$(head -c "$KEYS" < /dev/zero | tr '\0' 'a')"
before="$(ticks)"
start="$(date +%s.%N)"
x type --delay 40 "$text"
typed="$(date +%s.%N)"
during="$(ticks)"
last="$during"
while sleep 0.5; do # quiet: no tick in half a second
  now_ticks="$(ticks)"
  [ "$now_ticks" = "$last" ] && break
  last="$now_ticks"
done
quiet="$(date +%s.%N)"
awk -v n="$KEYS" -v a="$start" -v b="$typed" -v c="$quiet" -v t="$((during - before))" -v hz="$hz" \
  'BEGIN {printf "%d keys in %.1f s: %5.2f %% of a core while typing, quiet %.2f s after the last key\n",
          n, b - a, 100 * t / hz / (b - a), c - b - 0.5}'
