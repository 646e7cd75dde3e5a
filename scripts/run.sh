#!/usr/bin/env bash
# The main job: set up, build the release tree, start the scan-server simulator with a feeder
# stack of pages rendered from Debian's own documentation, and run scandesk against it through
# the data source manager and netsource.ds. The person at the screen is played by the scripted
# session in scripts/scan-session.txt, so no display is needed. Everything made goes to ./out.
#
#   scripts/run.sh [--port N] [--show | --desktop]
#     N          the simulator's port on 127.0.0.1 (default 8470)
#     --show     the same session, with every window shown on the desktop (DISPLAY or
#                WAYLAND_DISPLAY must name one) as it works
#     --desktop  no session: scandesk is shown on the desktop for a person to scan and save with
#                the mouse and keyboard; the files land in ./out (scripts/desktop.sh does this).
#                The person's settings and favourites are kept from one start to the next.
# A run folder serves one start at a time: while scandesk runs from it, or the start that laid it out
# still runs, another start is refused
# (scripts/run-folder.sh names the running one and its port) before it starts a simulator, so each
# simulator writes the requests.log of its own run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

port="${SD_RUN_PORT:-8470}"
mode=scripted
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="${2:-}"; shift 2 || true ;;
    --show) mode=show; shift ;;
    --desktop) mode=desktop; shift ;;
    *) echo "usage: scripts/run.sh [--port N] [--show | --desktop]" >&2; exit 2 ;;
  esac
done
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "run.sh: the port \"$port\" is not a number from 1 to 65535" >&2
  exit 2
fi

fail() { echo "run.sh: $*" >&2; exit 1; }

if [ "$mode" != scripted ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  fail "--$mode needs a desktop: neither DISPLAY nor WAYLAND_DISPLAY names one"
fi

"$root/scripts/setup.sh"

build="${SD_RUN_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSD_TESTS=OFF > /dev/null
# As many jobs as CMAKE_BUILD_PARALLEL_LEVEL asks, when it is set; else one a processor.
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# What the run needs from the build.
needs=(bin/scandesk bin/scanserver lib/libtwain_32.so lib/netsource.ds lib/libcompactpdf.so lib/compactpdf.ini)
[ "$mode" = scripted ] || needs+=(lib/libplatform_sdl.so)
for need in "${needs[@]}"; do
  [ -e "$build/$need" ] || fail "$need is missing from the build in $build: the run cannot go on without it"
done

# The output folder must take our files.
out="$root/out"
mkdir -p "$out" 2> /dev/null || fail "the output folder $out cannot be made"
probe="$out/.run-write-test.$$"
( : > "$probe" ) 2> /dev/null || fail "the output folder $out cannot be written"
rm -f "$probe"
made=(page.tif page2.tif page3.tif pages.tif page.jpg page2.jpg page3.jpg pages.pdf compact.pdf compact.tif
      main-window.png settings-sheet.png server-dialog.png source-dialog.png save-dialog.png
      pdf-options.png overwrite-question.png)
# A person's own files stay; the scripted session's are made afresh.
if [ "$mode" != desktop ]; then
  for f in "${made[@]}"; do rm -f "$out/$f"; done
fi

# Pages rendered at 300 dpi from Debian's documentation, made once and kept under build/.
pages="$root/build/run-pages"
mkdir -p "$pages"
render() {  # render NAME DOCUMENT.gz PAGE
  local target="$pages/$1.ppm"
  [ -s "$target" ] && return 0
  local doc="$pages/$1.pdf"
  gzip -dc "$2" > "$doc" || fail "cannot unpack $2"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r300 -dFirstPage="$3" -dLastPage="$3" \
     -o "$target.part" "$doc" || fail "Ghostscript cannot render page $3 of $2"
  mv "$target.part" "$target"
  rm -f "$doc"
}
lcms="/usr/share/doc/liblcms2-dev/LittleCMS2.14 tutorial.pdf.gz"
render colour "$lcms" 25
render text /usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz 1
render photo "$lcms" 29

# The run folder (scripts/run-folder.sh): the scripted session starts from a fresh one; the
# desktop has a folder of its own, where what the person made stays between starts and the
# source's profile names this start's port.
run="$build/run"
kind=fresh
if [ "$mode" = desktop ]; then
  run="$build/desktop"
  kind=keep
fi
"$root/scripts/run-folder.sh" "$build" "$run" "$port" "$kind"

# The simulator: the colour page on the glass, the three pages in the feeder, all made at 300 dpi
# (a job at another resolution gets them resampled).
server_log="$run/scanserver.out"
"$build/bin/scanserver" --port "$port" --log "$run/requests.log" --dpi 300 --platen "$pages/colour.ppm" \
  --feeder "$pages/colour.ppm" --feeder "$pages/text.ppm" --feeder "$pages/photo.ppm" > "$server_log" 2>&1 &
server=$!
trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true' EXIT
for _ in $(seq 1 300); do
  grep -q "listening" "$server_log" 2> /dev/null && break
  kill -0 "$server" 2> /dev/null || break
  sleep 0.1
done
if ! grep -q "listening" "$server_log" 2> /dev/null; then
  cat "$server_log" >&2 || true
  fail "the scan-server simulator cannot start on 127.0.0.1:$port (the port may be in use): choose another with scripts/run.sh --port N"
fi

if [ "$mode" = desktop ]; then
  echo "run.sh: scandesk is on the desktop; the simulator on 127.0.0.1:$port has a page on the glass and"
  echo "        3 in the feeder. Choose the server 127.0.0.1 in the source's dialog. Files go to $out."
  status=0
  (
    cd "$out"
    SD_SHOW=1 SD_WINDOWS_DIR="$run/windows" XDG_DATA_HOME="$run/data" XDG_DOCUMENTS_DIR="$run/documents" \
    XDG_RUNTIME_DIR="$run/runtime" "$build/bin/scandesk"
  ) || status=$?
  [ "$status" -eq 0 ] || fail "scandesk ended with status $status"
  echo "run.sh: files in $out:"
  ls -l "$out"
  exit 0
fi

echo "run.sh: scanning 3 pages from the simulator on 127.0.0.1:$port into $out"
show=()
[ "$mode" = show ] && show=(SD_SHOW=1)
status=0
(
  cd "$out"
  env "${show[@]}" SD_WINDOWS_DIR="$run/windows" XDG_DATA_HOME="$run/data" XDG_DOCUMENTS_DIR="$run/documents" \
  XDG_RUNTIME_DIR="$run/runtime" SD_SCRIPTED_SESSION="$root/scripts/scan-session.txt" \
  SD_SCRIPTED_STEP_SECONDS=300 "$build/bin/scandesk"
) || status=$?
[ "$status" -eq 0 ] || fail "scandesk ended with status $status: the session did not run to its end"

# Check every file with the Debian tools and print the summary.
pdf_pages() { pdfinfo "$1" 2> /dev/null | awk '/^Pages:/ {print $2}'; }
tiff_pages() { tiffinfo "$1" 2> /dev/null | grep -c "^TIFF Directory"; }
bytes() { stat -c %s "$1"; }
problems=0
echo
echo "Files in $out:"
for f in page.tif page2.tif page3.tif pages.tif page.jpg page2.jpg page3.jpg pages.pdf compact.pdf; do
  path="$out/$f"
  if [ ! -s "$path" ]; then
    echo "  $f: MISSING"; problems=$((problems + 1)); continue
  fi
  case "$f" in
    *.tif) n=$(tiff_pages "$path"); tiffinfo "$path" > /dev/null 2>&1 || { echo "  $f: tiffinfo refuses it"; problems=$((problems + 1)); } ;;
    *.jpg) n=1; djpeg "$path" > /dev/null 2>&1 || { echo "  $f: djpeg refuses it"; problems=$((problems + 1)); } ;;
    *.pdf) n=$(pdf_pages "$path"); qpdf --check "$path" > /dev/null 2>&1 || { echo "  $f: qpdf --check refuses it"; problems=$((problems + 1)); } ;;
  esac
  printf '  %-16s %2s page(s) %12s bytes\n' "$f" "$n" "$(bytes "$path")"
done
for f in main-window.png settings-sheet.png server-dialog.png source-dialog.png save-dialog.png \
         pdf-options.png overwrite-question.png; do
  if [ -s "$out/$f" ]; then
    printf '  %-24s %s\n' "$f" "$(pngtopnm "$out/$f" 2> /dev/null | pnmfile | sed 's/^stdin: *//')"
  else
    echo "  $f: MISSING"; problems=$((problems + 1))
  fi
done
if [ -s "$out/pages.pdf" ] && [ -s "$out/compact.pdf" ]; then
  plain=$(bytes "$out/pages.pdf")
  compact=$(bytes "$out/compact.pdf")
  echo
  echo "High-compression PDF: $compact bytes, $(awk -v c="$compact" -v p="$plain" 'BEGIN {printf "%.1f", 100 * c / p}')% of the plain PDF ($plain bytes)."
fi
[ "$problems" -eq 0 ] || fail "$problems of the expected files are missing or refused"
