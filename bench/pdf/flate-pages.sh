#!/usr/bin/env bash
# The cost of small Flate-coded PDF pages against the same pages as JPEG: img2pdf's A4 page at 300 dpi and
# A3 page at 600 dpi (grey, a scanned-looking page of soft shades and dark strokes), each converted by a
# whole job through libcompactpdf.so (format 0 and format 2), timed with farm-bench against the job of
# the same page coded as JPEG. Prints farm-bench's figures; quote the medians. Not run by CI.
#
#   bench/pdf/flate-pages.sh <build folder>     (a Release build with SD_TESTS=ON: kq_convert_c)
#
# With FLATE_PAGES_OUT=<folder> the last output of every job is kept there (<page>-<flate|jpeg>-<format>),
# to compare the bytes two builds write: a PDF differs in its /CreationDate only, e.g.
#   cmp <(sed 's/CreationDate ([^)]*)//' old/a4-300-flate-0.pdf) <(sed 's/CreationDate ([^)]*)//' new/...)
set -euo pipefail

build=$(cd "${1:?usage: flate-pages.sh <build folder>}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
lib="$build/lib/libcompactpdf.so"
convert="$build/bin/kq_convert_c"
cfg="$root/resources/compactpdf"
out=""
if [ -n "${FLATE_PAGES_OUT:-}" ]; then
  out=$(mkdir -p "$FLATE_PAGES_OUT" && cd "$FLATE_PAGES_OUT" && pwd)
fi
for tool in img2pdf cjpeg python3 farm-bench; do
  command -v "$tool" > /dev/null || { echo "flate-pages.sh: $tool is missing" >&2; exit 1; }
done
[ -x "$convert" ] && [ -f "$lib" ] || { echo "flate-pages.sh: build kq_convert_c and compactpdf in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" # the library writes its log into the current folder

# A grey page of width x height pixels: soft shades with rows of dark strokes, as a scan of text has.
make_page() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys, zlib, struct
w, h, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rows = []
for y in range(h):
    base = 235 - (y * 20) // h
    row = bytearray([base]) * w
    if (y // 12) % 4 == 1:  # a line of "text": strokes 3 pixels wide every 9
        for x in range(w // 10, w - w // 10, 9):
            row[x:x + 3] = b'\x20\x20\x20'
    rows.append(b'\x00' + bytes(row))
def chunk(kind, data):
    c = kind + data
    return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
open(path, 'wb').write(png)
EOF
}

run() { # name width height dpi
  local name=$1 w=$2 h=$3 dpi=$4
  make_page "$w" "$h" "$work/$name.png"
  img2pdf --imgsize "${dpi}dpi" -o "$work/$name-flate.pdf" "$work/$name.png"
  # The same pixels as JPEG: cjpeg of the PNG's rows.
  python3 - "$work/$name.png" "$work/$name.pgm" <<'EOF'
import sys, zlib, struct
d = open(sys.argv[1], 'rb').read()
w, h = struct.unpack('>II', d[16:24])
at, idat = 8, b''
while at < len(d):
    n = struct.unpack('>I', d[at:at + 4])[0]
    if d[at + 4:at + 8] == b'IDAT':
        idat += d[at + 8:at + 8 + n]
    at += 12 + n
raw = zlib.decompress(idat)
pixels = b''.join(raw[y * (w + 1) + 1:(y + 1) * (w + 1)] for y in range(h))
open(sys.argv[2], 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + pixels)
EOF
  cjpeg -quality 85 -grayscale -outfile "$work/$name.jpg" "$work/$name.pgm"
  img2pdf --imgsize "${dpi}dpi" -o "$work/$name-jpeg.pdf" "$work/$name.jpg"
  ls -l "$work/$name-flate.pdf" "$work/$name-jpeg.pdf" | awk '{print $5, $9}'
  for format in 0 2; do
    local ext=pdf
    [ "$format" = 2 ] && ext=tif
    echo "== $name, format $format: Flate page (A) against the JPEG page (B)"
    farm-bench -n 5 --timeout 600 --vs "$convert $lib $cfg $format $work/b.$ext 1 $work/$name-jpeg.pdf" -- \
      "$convert" "$lib" "$cfg" "$format" "$work/a.$ext" 1 "$work/$name-flate.pdf"
    if [ -n "$out" ]; then
      cp "$work/a.$ext" "$out/$name-flate-$format.$ext"
      cp "$work/b.$ext" "$out/$name-jpeg-$format.$ext"
    fi
  done
}

run a4-300 2480 3508 300
run a3-600 7016 9921 600
