#pragma once
// Helpers of the export tests: a sandbox folder per test, the library loaded in a child process (every
// load runs the library's set-up afresh), test inputs (TIFF pages written with libtiff, pages rendered
// from a document with ghostscript) and image comparison.

#include "compactpdf/interface/KQMRCPDF.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kqtest {

/// The six exports found by name.
struct Api {
    int (*init)(const char*, int, ...) = nullptr;
    int (*file)(const char*, KQProgressCallback, ...) = nullptr;
    int (*page)(const unsigned char*, const KQPageDesc*, KQProgressCallback, ...) = nullptr;
    int (*end)() = nullptr;
    int (*cancel)() = nullptr;
    int (*file_test)(int, KQProgressCallback, ...) = nullptr;
};

/// A fresh folder under the test's temporary directory, removed with the object.
struct Sandbox {
    Sandbox();
    ~Sandbox();
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

/// How the library is loaded: from the sandbox as current folder, with the path library stand-in
/// answering these folders (none: no path library, so the log is written to the sandbox and the ini read
/// beside the library).
struct LoadOptions {
    bool pathconf = true;
    std::string ini; // text of compactpdf.ini written into the sandbox before the load; empty: no file
    std::string max_log;
};

/// Loads libcompactpdf.so in a child process and runs body there; body's lines come back to the parent.
/// A failure to load or a crashed child is a test failure of the parent. The child unloads the library
/// before it ends, so that what the library does at unload is part of every run.
std::vector<std::string>
run_loaded(const Sandbox& box, const LoadOptions& options,
           const std::function<void(const Api&, std::vector<std::string>& out)>& body);

/// The library loaded once, in the test's own process, for the runs of one sandbox and one set of load
/// options: while the object lives, run_loaded's child for that sandbox and those options starts from
/// this load (a copy of the process just after the library's set-up, never after a call of its exports)
/// instead of loading the library again, which in the sanitizer build costs most of a small job. The
/// set-up runs as in the child: from the sandbox as current folder, with the path library stand-in's
/// variables set; the test process gets its folder and variables back. One at a time.
class PreloadedLibrary {
public:
    explicit PreloadedLibrary(const Sandbox& box, const LoadOptions& options = LoadOptions{});
    ~PreloadedLibrary();
    PreloadedLibrary(const PreloadedLibrary&) = delete;
    PreloadedLibrary& operator=(const PreloadedLibrary&) = delete;

    /// The handle of the load when it serves runs in box with options; null otherwise.
    static void* handle_for(const Sandbox& box, const LoadOptions& options);

private:
    std::string m_dir;
    LoadOptions m_options;
    void* m_handle = nullptr;
};

/// One job with the log on (compactpdf.log in the sandbox) through the exports of the library loaded in a
/// child process: Init (format, the resource folder's parameter files), one File call per input, End.
/// The lines: Init's answer, then per input note(File's answer, what the call added to the log), then
/// End's answer.
std::vector<std::string> run_logged_job(const Sandbox& box, int format, const std::string& output,
                                        const std::vector<std::string>& inputs,
                                        const std::function<std::string(int, const std::string&)>& note);

/// The folder of the segmentation parameter files of the source tree.
std::string resource_dir();
/// Reads a whole file ("" when missing).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
/// Runs a shell command; its status and its standard output and error.
struct ToolResult {
    int status;
    std::string output;
};
ToolResult run_tool(const std::string& command);

/// 8-bit pixels, 1 or 3 samples, rows packed.
struct Image {
    int width = 0;
    int height = 0;
    int samples = 0;
    std::vector<uint8_t> pixels;
    uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * samples]; }
    const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * samples]; }
};

/// A width x height image of `samples` samples, every sample `fill`.
inline Image make_image(int width, int height, int samples, uint8_t fill = 0) {
    Image image;
    image.width = width;
    image.height = height;
    image.samples = samples;
    image.pixels.assign(static_cast<size_t>(width) * height * samples, fill);
    return image;
}

/// A binary PGM or PPM file (an empty image when it is missing or not one).
Image read_pnm(const std::string& path);
/// Page (1-based) of a PDF rendered by ghostscript at dpi: RGB (gray = false) or grey.
Image render_pdf(const std::string& pdf, int page, int dpi, bool gray = false);
/// The grey of an RGB image (weights 77, 150, 29 of 256, rounded).
Image grey_of(const Image& colour);
/// A page of a document from Debian's own documentation (a text page), rendered at dpi; another text
/// page drawn by ghostscript when that document is not installed.
Image document_page(int dpi, bool gray = false);
/// Means of 3 x 3 blocks (the 100 dpi view of a 300 dpi page), per sample.
Image box3(const Image& image);
/// PSNR of two images of one size over all samples, in dB.
double psnr(const Image& a, const Image& b);
/// A document page made colourful: text in the top third red, in the middle third blue, on a light
/// yellowish paper.
Image coloured_page(const Image& page);
/// Writes a binary PPM (3 samples) or PGM (1 sample).
void write_ppm(const std::string& path, const Image& image);

/// One TIFF page to write.
struct TiffPage {
    Image image;          // 8-bit pixels (1 or 3 samples)
    int bits = 8;         // 1: the grey pixels thresholded at 128 and packed
    int photometric = -1; // -1: from the samples (RGB or BlackIsZero); palette pages get a grey ramp
    int compression = 1;
    int xdpi = 150;
    int ydpi = 150;
    int resolution_unit = 2;
};
void write_tiff(const std::string& path, const std::vector<TiffPage>& pages);

/// Smooth ramps with a few flat squares (every 24 pixels), 1 or 3 samples: a picture that a corruption or
/// a cut visibly changes and that JPEG coding keeps well; with detail, a fine pattern of a few levels is
/// added to the ramps.
Image scenery(int w, int h, int samples, bool detail = false);
/// cjpeg over the picture with options (written as name.ppm or name.pgm and name.jpg in the sandbox), its
/// JFIF density set to dpi; the file's bytes ("" and a test failure when cjpeg made no JFIF file).
std::string jfif_jpeg(const Sandbox& box, const std::string& name, const Image& picture,
                      const std::string& options, int dpi);
/// A PDF file of these object bodies, numbered from 1 in order, object 1 the catalogue; the
/// cross-reference table and the trailer computed here.
std::string pdf_of_objects(const std::vector<std::string>& objects);

} // namespace kqtest
