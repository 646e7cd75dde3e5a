/*
 * Runs a shared library under test in a forked child, so that a job's effects on process state
 * stay out of the test process, and builds and compares the images such jobs work on. A Sandbox
 * gives the folder, enter_load_place makes it the place of the load, and the child calls the
 * exports and sends its result lines back through a pipe. PreloadedLibrary records itself in
 * g_preloaded, which the fork copies, so it has to be built before run_loaded and outlive that
 * call to be used. The image helpers pass Image values between netpbm files, TIFF pages and PDF
 * renderings, with outside programs run through run_tool.
 */
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace kqtest {

Sandbox::Sandbox() {
    std::string pattern = ::testing::TempDir() + "kqXXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy of
    // the pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    dir = made != nullptr ? made : ::testing::TempDir();
}

Sandbox::~Sandbox() {
    // With an error_code the removal reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

namespace {

/// A mkstemp pattern in the system's temporary folder (TMPDIR, else /tmp).
std::string temp_pattern(const char* stem) {
    // The six X's have to be the last characters for mkstemp, so a caller that wants an extension
    // adds it after the name is made, as document_page does.
    return (std::filesystem::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
}

} // namespace

std::string resource_dir() {
    return std::string(SD_SOURCE_DIR) + "/resources/compactpdf";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A missing file inserts nothing and gives "", the same answer as an empty file.
    // run_logged_job relies on this when the log does not exist yet.
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// std::system gives back only a status, so the output takes a detour through a temporary file. The
// status is the raw one of std::system: 0 is success, but another exit code is not stored as its
// plain number.
ToolResult run_tool(const std::string& command) {
    std::string pattern = temp_pattern("kqtool");
    char* name = pattern.data();
    // mkstemp creates the file and puts its name into pattern in place. The descriptor is closed
    // at once because the shell opens the file again by name.
    const int fd = mkstemp(name);
    if (fd >= 0) {
        close(fd);
    }
    // The redirection is added to the end of the command, so it binds to the last simple command
    // there. A command with a redirection of its own has to stand in parentheses, or this one
    // would take its place.
    const int status = std::system((command + " >" + name + " 2>&1").c_str());
    ToolResult r{status, read_file(name)};
    std::remove(name);
    return r;
}

namespace {

std::string library_path() {
    return std::string(SD_LIB_DIR) + "/libcompactpdf.so";
}

/// Makes the process's current folder and variables those of a load for box with options: the sandbox
/// as current folder and, with the path library stand-in, its link in the sandbox and its variables.
/// Answers 0, or the exit code of the step that failed.
int enter_load_place(const Sandbox& box, const LoadOptions& options) {
    // The codes 90 and 91 become the child's exit codes in run_loaded, which adds 92 and 93 for
    // its own steps, so the number in a failure message tells the step.
    if (chdir(box.dir.c_str()) != 0) {
        return 90;
    }
    if (options.pathconf) {
        const std::string standin = std::string(SD_LIB_DIR) + "/pathconf-standin/libpathconf.so";
        // symlink fails when the name exists, and a second run in the same sandbox finds the link
        // of the first.
        unlink(box.path("libpathconf.so").c_str());
        if (symlink(standin.c_str(), box.path("libpathconf.so").c_str()) != 0) {
            return 91;
        }
        setenv("KQ_PATHCONF_LOG_DIR", box.dir.c_str(), 1);
        setenv("KQ_PATHCONF_INI_DIR", box.dir.c_str(), 1);
        // An empty max_log leaves the variable as the process has it; it is not cleared.
        if (!options.max_log.empty()) {
            setenv("KQ_PATHCONF_MAX_LOG", options.max_log.c_str(), 1);
        }
    }
    return 0;
}

/// The one preloaded library of the process, if any.
const PreloadedLibrary* g_preloaded = nullptr;

// Compares each field of LoadOptions. A field added there has to be added here too, or a run could
// be served by a library loaded under different options.
bool same_options(const LoadOptions& a, const LoadOptions& b) {
    return a.pathconf == b.pathconf && a.ini == b.ini && a.max_log == b.max_log;
}

/// A variable's value to put back: absent, or its text.
struct SavedVariable {
    const char* name;
    // Keeps an absent variable apart from one set to "", so that put_back removes the first and
    // restores the second.
    bool set;
    std::string value;
};

// The text is copied because a later setenv may invalidate the pointer from getenv. The name is
// kept as a pointer only and has to outlive the result; the callers pass literals.
SavedVariable save_variable(const char* name) {
    const char* value = std::getenv(name);
    return {name, value != nullptr, value != nullptr ? value : ""};
}

void put_back(const SavedVariable& v) {
    if (v.set) {
        setenv(v.name, v.value.c_str(), 1);
    } else {
        unsetenv(v.name);
    }
}

} // namespace

PreloadedLibrary::PreloadedLibrary(const Sandbox& box, const LoadOptions& options)
    : m_dir(box.dir), m_options(options) {
    // Returning here leaves m_handle null, so this object's destructor does nothing and the
    // earlier object stays registered.
    if (g_preloaded != nullptr) {
        ADD_FAILURE() << "a library is preloaded already";
        return;
    }
    if (!options.ini.empty()) {
        write_file(box.path("compactpdf.ini"), options.ini);
    }
    // Folder and variables are recorded before enter_load_place changes them, and put back below
    // whether or not the load worked, so a failed preload does not disturb later tests.
    const std::filesystem::path folder = std::filesystem::current_path();
    const std::vector<SavedVariable> saved = {save_variable("KQ_PATHCONF_LOG_DIR"),
                                              save_variable("KQ_PATHCONF_INI_DIR"),
                                              save_variable("KQ_PATHCONF_MAX_LOG")};
    const int placed = enter_load_place(box, options);
    if (placed == 0) {
        // RTLD_NOW resolves the functions the library needs at load time, so a missing one makes
        // the load fail here and not in the middle of a job.
        m_handle = dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    std::error_code ignored;
    std::filesystem::current_path(folder, ignored);
    for (const SavedVariable& v : saved) {
        put_back(v);
    }
    if (m_handle == nullptr) {
        ADD_FAILURE() << "preload: " << (placed != 0 ? "cannot enter the sandbox" : dlerror());
        return;
    }
    // Reached only after a successful load, so a registered object has a usable handle.
    g_preloaded = this;
}

PreloadedLibrary::~PreloadedLibrary() {
    if (m_handle == nullptr) {
        return;
    }
    // Unregistered before the close, so that handle_for cannot give out a closed handle.
    g_preloaded = nullptr;
    dlclose(m_handle);
}

void* PreloadedLibrary::handle_for(const Sandbox& box, const LoadOptions& options) {
    // The folders are compared as text. Null tells run_loaded's child that its own load is the
    // first and that it has one load to close, not two.
    if (g_preloaded == nullptr || g_preloaded->m_dir != box.dir ||
        !same_options(g_preloaded->m_options, options)) {
        return nullptr;
    }
    return g_preloaded->m_handle;
}

namespace {

// write may take only part of the text, so the loop goes on from the bytes already sent and gives
// up on an error. A newline inside line makes the parent see two lines.
void put_line(int fd, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

// body runs in the child's copy of the process: variables it changes and test failures it records
// stay there, and only the strings in out reach the caller.
std::vector<std::string>
run_loaded(const Sandbox& box, const LoadOptions& options,
           const std::function<void(const Api&, std::vector<std::string>& out)>& body) {
    if (!options.ini.empty()) {
        write_file(box.path("compactpdf.ini"), options.ini);
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        int code = 0;
        const int placed = enter_load_place(box, options);
        if (placed != 0) {
            // _exit skips the exit handlers and the flushing of stdio buffers inherited from the
            // parent, which would otherwise happen in both processes.
            _exit(placed);
        }
        // With a preloaded library this load only counts one more user: the set-up ran in the parent.
        void* const preloaded = PreloadedLibrary::handle_for(box, options);
        void* library = dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            // The message goes through the pipe because the parent prints the received text when
            // the exit status is not 0.
            put_line(pipeFds[1], std::string("dlopen: ") + dlerror());
            _exit(92);
        }
        Api api;
        // The cast takes its type from the field in Api, so those declarations have to match the
        // exports; the compiler cannot check a symbol found by name.
        api.init = reinterpret_cast<decltype(api.init)>(dlsym(library, "KQMRCPDFInit"));
        api.file = reinterpret_cast<decltype(api.file)>(dlsym(library, "KQMRCPDFFile"));
        api.page = reinterpret_cast<decltype(api.page)>(dlsym(library, "KQMRCPDFPage"));
        api.end = reinterpret_cast<decltype(api.end)>(dlsym(library, "KQMRCPDFEnd"));
        api.cancel = reinterpret_cast<decltype(api.cancel)>(dlsym(library, "KQMRCPDFCancel"));
        api.file_test = reinterpret_cast<decltype(api.file_test)>(dlsym(library, "KQMRCPDFFileTest"));
        if (!api.init || !api.file || !api.page || !api.end || !api.cancel || !api.file_test) {
            _exit(93);
        }
        std::vector<std::string> out;
        body(api, out);
        // Sent only after body has returned, so a crash inside it loses the lines gathered so far
        // and the parent has just the status to report.
        for (const std::string& line : out) {
            put_line(pipeFds[1], line);
        }
        dlclose(library);
        if (preloaded != nullptr) {
            dlclose(preloaded); // the parent's load too, so that the library is unloaded here as well
        }
        close(pipeFds[1]);
        _exit(code);
    }
    // While the parent holds a write end, read never reports the end of the data and the loop
    // below would not finish.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // The pipe is emptied before waitpid. The other way round, a child with more output than the
    // pipe holds would block in write while the parent waits for it to end.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal fails WIFEXITED, and a failed set-up step shows as 90 to 93. The
    // lines received are still returned.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child ended with status " << status << ": " << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // Empty lines are kept and the last newline adds none, so lines without inner newlines come
    // back one for one.
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

// Parses a binary netpbm file (P5 grey or P6 RGB).
Image parse_pnm(const std::string& bytes) {
    // Gathers the four header fields: format, width, height and greatest value. The last one is
    // read but not checked.
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 4 && at < bytes.size()) {
        if (bytes[at] == '#') {
            // Without a closing newline at becomes npos, which ends the loop and is caught by the
            // test below.
            at = bytes.find('\n', at);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
            continue;
        }
        const size_t end = bytes.find_first_of(" \t\r\n", at);
        fields.push_back(bytes.substr(at, end - at));
        at = end;
    }
    Image image;
    if (fields.size() < 4 || at == std::string::npos || (fields[0] != "P6" && fields[0] != "P5")) {
        return image;
    }
    image.width = std::stoi(fields[1]);
    image.height = std::stoi(fields[2]);
    image.samples = fields[0] == "P6" ? 3 : 1;
    const size_t size = static_cast<size_t>(image.width) * image.height * image.samples;
    // at stands on the single whitespace after the fourth field, and just one byte is skipped
    // because a pixel may itself have a whitespace value. For "P5\n2 1\n255\n" at is 10, the
    // pixels start at 11 and 13 bytes are needed. Short data gives an empty image; bytes beyond
    // the size are ignored.
    if (bytes.size() < at + 1 + size) {
        return Image{};
    }
    image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + size));
    return image;
}

} // namespace

Image read_pnm(const std::string& path) {
    return parse_pnm(read_file(path));
}

Image render_pdf(const std::string& pdf, int page, int dpi, bool gray) {
    std::string pattern = temp_pattern("kqrender");
    char* name = pattern.data();
    const int fd = mkstemp(name);
    if (fd >= 0) {
        close(fd);
    }
    const std::string p = std::to_string(page);
    // First and last page are the same because parse_pnm reads one image. When ghostscript writes
    // nothing, the file stays empty and the result is an empty image.
    run_tool(std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=") + (gray ? "pgmraw" : "ppmraw") + " -r" +
             std::to_string(dpi) + " -dFirstPage=" + p + " -dLastPage=" + p + " -o " + name + " '" + pdf +
             "'");
    Image image = parse_pnm(read_file(name));
    std::remove(name);
    return image;
}

Image grey_of(const Image& colour) {
    Image grey = make_image(colour.width, colour.height, 1);
    for (int y = 0; y < colour.height; ++y)
        for (int x = 0; x < colour.width; ++x) {
            const uint8_t* p = colour.at(x, y);
            // The weights sum to 256, so white stays 255, and 128 rounds the shift. Pure red gives
            // (255 * 77 + 128) >> 8 = 77. The input needs three samples per pixel.
            grey.at(x, y)[0] = static_cast<uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8);
        }
    return grey;
}

Image document_page(int dpi, bool gray) {
    // The zlib development package's paper on CRC computation: dense text, formulas and tables.
    const char* doc = "/usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz";
    std::string pattern = temp_pattern("kqdoc");
    char* name = pattern.data();
    // The created file only reserves a unique stem; the files really used carry .pdf and .ps after
    // it.
    const int fd = mkstemp(name);
    if (fd >= 0) {
        close(fd);
    }
    const std::string pdf = std::string(name) + ".pdf";
    std::remove(name);
    if (std::filesystem::exists(doc)) {
        // The parentheses keep the PDF's redirection apart from the one run_tool appends, which
        // would otherwise receive the document's bytes.
        run_tool(std::string("(gzip -dc ") + doc + " > " + pdf + ")");
    } else {
        // Text set by ghostscript itself, should the document be missing.
        std::string ps = "%!PS\n/Times-Roman findfont 11 scalefont setfont\n";
        for (int line = 0; line < 55; ++line) {
            ps += "72 " + std::to_string(740 - line * 12) + " moveto (Line " + std::to_string(line) +
                  ": the quick brown fox jumps over the lazy dog, 0123456789 times.) show\n";
        }
        ps += "showpage\n";
        write_file(std::string(name) + ".ps", ps);
        run_tool("ps2pdf " + std::string(name) + ".ps " + pdf);
        std::remove((std::string(name) + ".ps").c_str());
    }
    Image image = render_pdf(pdf, 1, dpi, gray);
    std::remove(pdf.c_str());
    return image;
}

Image box3(const Image& image) {
    // The division drops up to two columns and rows at the right and bottom: a width of 100 gives
    // 33.
    Image out = make_image(image.width / 3, image.height / 3, image.samples);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < image.samples; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 3; ++dy) {
                    for (int dx = 0; dx < 3; ++dx) {
                        sum += image.at(x * 3 + dx, y * 3 + dy)[c];
                    }
                }
                // Adding 4 rounds to the nearest value: a sum of 13 gives 17 / 9 = 1, a sum of 14
                // gives 18 / 9 = 2.
                out.at(x, y)[c] = static_cast<uint8_t>((sum + 4) / 9);
            }
        }
    }
    return out;
}

double psnr(const Image& a, const Image& b) {
    // Empty images are refused with the unequal ones, since the mean below divides by the number
    // of samples.
    if (a.width != b.width || a.height != b.height || a.samples != b.samples || a.pixels.empty()) {
        ADD_FAILURE() << "images differ in size: " << a.width << "x" << a.height << "x" << a.samples
                      << " and " << b.width << "x" << b.height << "x" << b.samples;
        return 0.0;
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.pixels.size());
    // Equal images have no finite PSNR, so 99 stands for them. A mean squared error of 1 gives
    // about 48.1 dB.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void write_tiff(const std::string& path, const std::vector<TiffPage>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // ASSERT leaves only this function, which has to return void for it; the calling test goes on
    // unless it checks for the failure.
    ASSERT_NE(tif, nullptr);
    for (const TiffPage& page : pages) {
        const Image& im = page.image;
        // TIFFSetField is variadic, so no conversion to the tag's type takes place; the casts here
        // and below supply it.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(im.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(im.height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(im.samples));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(page.bits));
        const int photometric = page.photometric >= 0 ? page.photometric
                                : im.samples == 3     ? PHOTOMETRIC_RGB
                                                      : PHOTOMETRIC_MINISBLACK;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(photometric));
        if (photometric == PHOTOMETRIC_PALETTE) {
            // A grey ramp: entry i is i * 65535 / (entries - 1) in all three channels.
            const size_t entries = size_t{1} << page.bits;
            // libtiff reads 1 << bits entries from each pointer, so the bits per sample have to be
            // set before the colour map. With 4 bits there are 16 entries in steps of 4369, from 0
            // to 65535.
            std::vector<uint16_t> ramp(entries);
            for (size_t i = 0; i < entries; ++i)
                ramp[i] = static_cast<uint16_t>(i * 65535 / (entries - 1));
            TIFFSetField(tif, TIFFTAG_COLORMAP, ramp.data(), ramp.data(), ramp.data());
        }
        TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(page.compression));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(32));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(page.resolution_unit));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(page.xdpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(page.ydpi));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Rounded up to whole bytes: 10 grey pixels of 1 bit need (10 + 7) / 8 = 2 bytes.
        const size_t rowBytes = (static_cast<size_t>(im.width) * im.samples * page.bits + 7) / 8;
        std::vector<uint8_t> row(rowBytes);
        for (int y = 0; y < im.height; ++y) {
            // The row buffer is reused and the 1-bit and 4-bit cases only set bits, so those of
            // the row above would remain without this.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < im.width; ++x) {
                for (int c = 0; c < im.samples; ++c) {
                    const uint8_t v = im.at(x, y)[c];
                    const size_t i = static_cast<size_t>(x) * im.samples + c;
                    if (page.bits == 1) {
                        // BlackIsZero: a set bit is white; WhiteIsZero: a set bit is black.
                        const bool white = v >= 128;
                        if (white == (photometric == PHOTOMETRIC_MINISBLACK)) {
                            // The leftmost pixel is the highest bit: sample 10 goes to byte 1 with
                            // mask 0x80 >> 2 = 0x20.
                            row[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
                        }
                    } else if (page.bits == 16) {
                        // The byte twice is v * 257, which maps 255 to 65535 and reads the same in
                        // either byte order.
                        row[i * 2] = v;
                        row[i * 2 + 1] = v;
                    } else if (page.bits == 4) {
                        // Keeps the upper four bits of the sample; even samples take the high half
                        // of the byte, odd ones the low half.
                        row[i / 2] |= static_cast<uint8_t>((v >> 4) << (i % 2 == 0 ? 4 : 0));
                    } else {
                        row[i] = v;
                    }
                }
            }
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 1);
        }
        // Closes the current page; the fields set after this belong to the next one.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

// A document page made colourful: text in the top third red, in the middle third blue, on a light
// yellowish paper.
Image coloured_page(const Image& page) {
    Image out = page;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint8_t* p = out.at(x, y);
            // The darkness is taken from the first sample alone, before that sample is
            // overwritten, so the page should be grey in content but stored with three samples.
            const int ink = 255 - p[0];
            int r = 30, g = 30, b = 30; // the bottom third stays near black
            if (y < out.height / 3) {
                r = 200;
                g = 20;
                b = 20;
            } else if (y < out.height * 2 / 3) {
                r = 20;
                g = 40;
                b = 190;
            }
            // Ink over a light yellowish paper.
            p[0] = static_cast<uint8_t>((250 * (255 - ink) + r * ink) / 255);
            // A weighted mean of paper and ink: green in the top third is 246 at ink 0, 20 at ink
            // 255 and (246 * 127 + 20 * 128) / 255 = 132 at ink 128.
            p[1] = static_cast<uint8_t>((246 * (255 - ink) + g * ink) / 255);
            p[2] = static_cast<uint8_t>((225 * (255 - ink) + b * ink) / 255);
        }
    }
    return out;
}

void write_ppm(const std::string& path, const Image& image) {
    // Exactly one newline follows 255, the single byte that parse_pnm skips before the pixels.
    const std::string head = std::string(image.samples == 3 ? "P6\n" : "P5\n") + std::to_string(image.width) +
                             " " + std::to_string(image.height) + "\n255\n";
    // Written straight from the pixels: a page at the pixel limit is 128 MiB, which a copy through
    // iterators costs seconds in the sanitizer build.
    std::ofstream out(path, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
}

std::vector<std::string> run_logged_job(const Sandbox& box, int format, const std::string& output,
                                        const std::vector<std::string>& inputs,
                                        const std::function<std::string(int, const std::string&)>& note) {
    LoadOptions options;
    // run_loaded writes this text into the sandbox before the library is loaded.
    options.ini = "[DEBUG]\nKQ_LOG=1\n";
    const std::string logPath = box.path("compactpdf.log");
    return run_loaded(box, options, [&](const Api& api, std::vector<std::string>& out) {
        const std::string folder = resource_dir();
        // cfg holds a pointer into folder, which is why the string is a local that lives as long
        // as the calls.
        KQCfgDirectory cfg{2, folder.c_str()};
        out.push_back(std::to_string(api.init(output.c_str(), format, &cfg, nullptr)));
        for (const std::string& input : inputs) {
            // The log's length before the call marks where the new text starts. The log may only
            // grow during a job, since substr throws when the start lies past the end.
            const size_t before = read_file(logPath).size();
            const int answer = api.file(input.c_str(), nullptr, nullptr);
            // note runs in the child, so it has to put what it finds into its answer, and without
            // newlines if each input is to give one line.
            out.push_back(note(answer, read_file(logPath).substr(before)));
        }
        out.push_back(std::to_string(api.end()));
    });
}

Image scenery(int w, int h, int samples, bool detail) {
    Image image = make_image(w, h, samples);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // One 24-pixel cell in three is flat, along diagonals: the cells at x = 0 and x = 72
            // of the top row are, those at 24 and 48 are not.
            const bool square = ((x / 24) + (y / 24)) % 3 == 0;
            for (int s = 0; s < samples; ++s) {
                // The first sample rises from left to right, the second falls from top to bottom
                // and the third rises along the diagonal.
                const int ramp =
                    s == 0 ? 40 + 160 * x / w : (s == 1 ? 200 - 150 * y / h : 60 + 120 * (x + y) / (w + h));
                // Adds 0 to 30 in steps of 3. The ramps reach at most 200, so the sum stays within
                // a byte.
                const int fine = detail ? ((x * 7 + y * 13 + s * 5) % 11) * 3 : 0;
                image.at(x, y)[s] = static_cast<uint8_t>(square ? 230 - 70 * s : ramp + fine);
            }
        }
    }
    return image;
}

std::string jfif_jpeg(const Sandbox& box, const std::string& name, const Image& picture,
                      const std::string& options, int dpi) {
    const std::string pnm = box.path(name + (picture.samples == 3 ? ".ppm" : ".pgm"));
    write_ppm(pnm, picture);
    const std::string jpg = box.path(name + ".jpg");
    const ToolResult made = run_tool("cjpeg " + options + " -outfile '" + jpg + "' '" + pnm + "'");
    EXPECT_EQ(made.status, 0) << made.output;
    std::string bytes = read_file(jpg);
    // The length is tested first, so that substr and the writes up to byte 17 stay inside the
    // data.
    if (bytes.size() < 20 || bytes.substr(6, 4) != "JFIF") {
        ADD_FAILURE() << name << ": no JFIF segment";
        return "";
    }
    bytes[13] = 1; // dots per inch
    // The density is stored high byte first, across and then down: 300 is 0x012C, so 1 and 0x2C.
    // Only the returned bytes are changed; the .jpg in the sandbox keeps the density cjpeg wrote.
    bytes[14] = bytes[16] = static_cast<char>(dpi >> 8);
    bytes[15] = bytes[17] = static_cast<char>(dpi & 0xFF);
    return bytes;
}

std::string pdf_of_objects(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the position of its number. The two header
        // lines take 9 + 6 bytes, which puts object 1 at 15.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The count is one more than the objects because entry 0, the head of the free list, comes
    // first.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // Each entry has to be exactly 20 bytes, since readers find entry n by multiplication; the
        // space before the newline completes it. Offset 15 gives "0000000015 00000 n " and the
        // newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace kqtest
