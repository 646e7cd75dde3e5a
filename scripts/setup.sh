#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the oracles need. Safe to run again:
# when everything is present it installs nothing and does not touch the network.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git lld
  # the second compiler, libFuzzer (scripts/fuzz.sh) and the format check (scripts/check-format.sh)
  clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the system links
  zlib1g-dev libpng-dev libcurl4-openssl-dev
  # text of the stand-in window system: FreeType, fontconfig and a Japanese-capable face
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  # oracles and test-input makers
  libtiff-tools libtiff-dev
  libjpeg-turbo-progs libjpeg62-turbo-dev
  qpdf poppler-utils mupdf-tools ghostscript
  netpbm jbigkit-bin liblcms2-dev imagemagick img2pdf
  python3
  # real windows on a desktop (libplatform_sdl.so), and the display test: its X server, input and screen grabs,
  # and the X server's window tree when an awaited window does not come; another program's clipboard; a
  # window manager on the test's server (two kinds), for the dialogs kept above the windows they belong to
  libsdl2-dev libx11-dev xvfb xdotool x11-utils xclip openbox fluxbox
  # peers of the benchmarks in bench/ and the document they render (not needed by the build or the tests)
  libturbojpeg0-dev python3-pil libtasn1-doc
  # counting the write() calls of the scan session (bench/saves/session-writes.sh)
  strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
