#!/usr/bin/env bash
# The main job: set up, build the release tree and start the scanning application.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

build="${SD_RUN_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

app="$build/bin/scandesk"
if [ ! -x "$app" ]; then
  echo "run.sh: the scandesk application is not built yet (see README.md, 'What the system does not do yet')." >&2
  exit 1
fi
exec "$app" "$@"
