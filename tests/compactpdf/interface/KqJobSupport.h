#pragma once
// Helpers of the tests that run whole jobs through the exports: the output formats, a test page, a TIFF
// page builder
// whose strips can be made to point past the end of the file, one job run in the loaded library with the
// pages each File call began, and the oracle checks of the document a job leaves.

#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <string>
#include <vector>

namespace kqtest {

/// An output format of a job: the Init format and its JPEG record.
struct JobFormat {
    const char* name;
    int format;
    int encode_type;
    int byteserving;
    const char* extension;
};

/// Formats 0 (plain and linearised), 1 and 2 (JPEG pages).
extern const JobFormat kJobFormats[4];

/// An RGB page of soft gradients and a few bars, different for every seed.
Image test_page(int width, int height, int seed);

/// A little-endian TIFF of an RGB page, 8 bits a sample, uncompressed, 150 dpi, in strips of
/// rowsPerStrip rows; the strips listed in lost point past the end of the file. Rows of the upper half
/// are grey 220 and rows of the lower half grey 60, so that every strip's rows differ from zero bytes.
std::string rgb_tiff(int width, int height, int rowsPerStrip, const std::vector<int>& lost);

/// What libtiff makes of a TIFF file when it reads each directory of the chain and decodes every strip
/// (a JPEG strip through libjpeg).
struct LibtiffReading {
    bool opened = false;       // TIFFOpen took the file
    int directories = 0;       // directories read
    bool chain_ended = false;  // the last directory read is the chain's last: libtiff stopped at none
    std::string failed_strips; // "directory d, strip s" of each strip it could not decode, one a line
    std::string messages;      // its warnings and errors, one a line
};
LibtiffReading libtiff_reading(const std::string& path);

/// Oracle checks of a whole output (gtest expectations): qpdf finds the PDF sound; libtiff reads every
/// directory of the TIFF to the last and decodes every strip without a warning or an error. Answers the
/// page count, -1 when the file is not sound.
int checked_page_count(const std::string& path, bool pdf);

/// The answers of one job (Init, each File, End) and, per answer, the pages the call began (its progress
/// callback's calls; 0 for Init and End).
struct JobRun {
    std::vector<int> answers;
    std::vector<int> begun;
};

/// One job through the exports of the library loaded in a child process: Init (format, the resource
/// folder's parameter files), one File call per input, End.
JobRun run_job(const Sandbox& box, const JobFormat& f, const std::string& out,
               const std::vector<std::string>& inputs, const LoadOptions& options = LoadOptions{});

/// One job of `input` between two copies of the `good` page (gtest expectations): Init, both good pages
/// and End answer 0, the input answers `answer`.
void run_between_good_pages(const Sandbox& box, const JobFormat& f, const std::string& out,
                            const std::string& good, const std::string& input, int answer);

/// Grey view of page 2 of a job's output at dpi: rendered by pdftoppm from a PDF; from a TIFF, its pixels
/// (whose resolution must be dpi).
Image output_page(const Sandbox& box, const std::string& out, bool pdf, int dpi);

/// Page `page` (from 1) of a TIFF file as libtiff reads it: its resolution, and its pixels in grey when
/// libtiff could decode them. A test failure when the file has no such page.
struct TiffGreyPage {
    bool found = false;       // the file opened and has the page
    bool pixels_read = false; // libtiff decoded its pixels into grey
    Image grey;
    float xres = 0;
    float yres = 0;
};
TiffGreyPage tiff_grey_page(const std::string& path, int page);

/// The largest mean absolute difference of one row or one column of two grey images of one size.
double worst_line(const Image& a, const Image& b);

/// The same, counting only the pixels away from the edges of `flat` (those whose 9 x 9 neighbourhood in
/// flat is of one grey within a few levels).
double worst_line_away_from_edges(const Image& a, const Image& b, const Image& flat);

/// Expects page 2 of a job's output, viewed at dpi (output_page), to be the oracle's grey view of the
/// input: the same size, and no row or column off by more than 20 levels on average (away from the
/// oracle's edges with hardEdges, where renderings differ by a pixel).
void expect_page_like(const Sandbox& box, const std::string& out, bool pdf, const Image& oracle, int dpi,
                      bool hardEdges = false);

} // namespace kqtest
