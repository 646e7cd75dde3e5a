#pragma once
// Pages of the scan-server simulator and the image files they come from.

#include <cstddef>
#include <cstdint>
#include <memory>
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

/// A page as a job delivers it, made a row at a time when its bytes are asked for: the source's
/// top-left `cropWidth` x `cropHeight` pixels (each kept to the source), resampled to `toDpi` as
/// resamplePage does, in a colour mode as pageBytes gives it. Its size is known at once; nothing is
/// made before its bytes are read, so the first bytes of a large page go out before its last row
/// is made. The object does not change once made and may be read from several threads.
class JobPage {
public:
    JobPage(std::shared_ptr<const Page> source, unsigned cropWidth, unsigned cropHeight, unsigned toDpi,
            int colourMode);

    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    std::size_t rowBytes() const { return rowBytes_; }
    std::size_t size() const { return rowBytes_ * height_; }
    /// Writes row `y` (rowBytes() bytes) to `out`.
    void row(unsigned y, uint8_t* out) const;
    /// Writes the page's bytes [offset, offset + count) to `out`; the range is kept to the page.
    void bytes(std::size_t offset, std::size_t count, uint8_t* out) const;
    /// Rows made so far by every job page of the process (a row made twice counts twice).
    static std::size_t RowsMade();

    struct Span {
        unsigned first = 0;
        std::vector<unsigned> weights;
    };

private:
    std::shared_ptr<const Page> source_;
    unsigned cropWidth_ = 0, cropHeight_ = 0;
    unsigned width_ = 0, height_ = 0;
    int colourMode_ = 0;
    std::size_t rowBytes_ = 0;
    bool resampled_ = false;
    std::vector<Span> columns_, rows_; // with resampled_: the source pixels of each new one
};

} // namespace scanserver
