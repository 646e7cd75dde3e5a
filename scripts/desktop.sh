#!/usr/bin/env bash
# Starts scandesk on this desktop for a person, with the scan-server simulator standing in for
# the scanner: one command from a fresh checkout (it sets up and builds as scripts/run.sh does).
# In the source's dialog choose the server 127.0.0.1, prescan, scan, and save; the files land in
# ./out. What the person chose (scandesk's settings, the source's settings and favourites) stays
# for the next start, in build/release/desktop/. One start at a time: a second one while scandesk
# runs from that folder is refused with a message naming the running one and its simulator's port.
#
#   scripts/desktop.sh [--port N]
set -euo pipefail
exec "$(cd "$(dirname "$0")" && pwd)/run.sh" --desktop "$@"
