#pragma once
// Pages of the scan-server simulator and the image files they come from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scanserver {

/// One page held by the simulator, always kept as 8-bit RGB and converted to the job's colour mode
/// when it is served.
struct Page {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb; // width * height * 3 bytes, rows top down
    /// Dots per inch the page was made at; 0 when unknown: the page is then taken to be at
    /// whatever resolution a job asks for, and served at its own size.
    unsigned dpi = 0;
};

/// The top-left part of the page, `width` x `height` pixels (each kept to the page).
Page cropPage(const Page& page, unsigned width, unsigned height);
/// The page at `toDpi`: each side becomes (side x toDpi + dpi / 2) / dpi pixels (at least 1), and
/// each new pixel is the mean of the page's pixels it covers, weighted by the part it covers.
/// A page of unknown or equal resolution is returned as it is.
Page resamplePage(const Page& page, unsigned toDpi);

/// Reads a binary PPM (P6), PGM (P5) or PBM (P4) file with a maximum value of 255 or less.
/// False with `error` set when the file is missing or malformed.
bool readPnm(const std::string& path, Page* page, std::string* error);

/// The page's bytes as the server delivers them for a colour mode: 0 RGB, 1 grey, 2 one bit a
/// pixel (1 white, most significant bit leftmost, rows padded to a byte).
std::vector<uint8_t> pageBytes(const Page& page, int colourMode);
/// Bytes of one row in that colour mode.
std::size_t rowBytes(unsigned width, int colourMode);

} // namespace scanserver
