// Damaged JPEG data through the exports: wherever libjpeg calls the data corrupt, File answers 8193 (a
// damaged page), logs the damage, and still writes the page as far as it could be read, in every output
// format; the job goes on. JPEG files, the same JPEG data inside a PDF, and JPEG-in-TIFF pages.

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"
#include "tests/compactpdf/rst/jpeg/JpegCorruptions.h"
#include "tests/compactpdf/rst/jpeg/LibjpegWarnings.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

const char* const kDamageLine = "KQMRCPDFFile: INVALID_FILE page 1 damaged";
const char* const kWholeLine = "the image is whole";

std::vector<uint8_t> bytes_of(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string text_of(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

/// A one-page PDF that shows the JPEG data as its image (DCTDecode), the page the image's size at dpi.
std::string pdf_of_jpeg(const std::vector<uint8_t>& jpeg, int width, int height, int samples, int dpi) {
    const double w = 72.0 * width / dpi, h = 72.0 * height / dpi;
    char box[64];
    std::snprintf(box, sizeof box, "%.2f %.2f", w, h);
    char draw[128];
    std::snprintf(draw, sizeof draw, "q %.2f 0 0 %.2f 0 0 cm /Im0 Do Q\n", w, h);
    const std::string content = draw;
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::string(box) +
            "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
            std::to_string(height) + " /ColorSpace " + (samples == 3 ? "/DeviceRGB" : "/DeviceGray") +
            " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) +
            " >>\nstream\n" + text_of(jpeg) + "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    return pdf_of_objects(objects);
}

/// libtiff's verdict on a JPEG-in-TIFF file: it reads a strip with a warning or an error, or not at all.
bool libtiff_calls_damaged(const std::string& path) {
    const LibtiffReading reading = libtiff_reading(path);
    return !reading.opened || !reading.failed_strips.empty() || !reading.messages.empty();
}

/// A JPEG-compressed TIFF page of 16-row strips (colour: YCbCr 2 x 2, as scanners write it); with
/// `damaged` the second half of the data of its second strip is zeroed (its EOI kept).
void write_jpeg_tiff(const std::string& path, const Image& image, bool damaged) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.samples));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(COMPRESSION_JPEG));
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    if (image.samples == 3) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_YCBCR));
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_MINISBLACK));
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(16));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(RESUNIT_INCH));
    for (int y = 0; y < image.height; ++y) {
        std::vector<uint8_t> row(image.at(0, y), image.at(0, y) + image.width * image.samples);
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 1);
    }
    TIFFClose(tif);
    if (!damaged) {
        return;
    }
    tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
    ASSERT_GT(TIFFNumberOfStrips(tif), 2u);
    const uint64_t offset = offsets[1], count = counts[1];
    TIFFClose(tif);
    std::string bytes = read_file(path);
    ASSERT_EQ(bytes.substr(static_cast<size_t>(offset + count - 2), 2), "\xFF\xD9");
    for (uint64_t i = offset + count / 2; i < offset + count - 2; ++i) {
        bytes[static_cast<size_t>(i)] = 0;
    }
    write_file(path, bytes);
}

struct Input {
    std::string what;
    std::string path;
    bool damaged;
};

/// One job per output format over the inputs; per format, each File's result and whether the damage line
/// and the whole-without-EOI line came into the log while it ran, then End's result.
std::vector<std::vector<std::string>> run_jobs(const Sandbox& box, const std::vector<Input>& inputs,
                                               const std::vector<int>& formats) {
    std::vector<std::vector<std::string>> jobs;
    std::vector<std::string> paths;
    for (const Input& in : inputs) {
        paths.push_back(in.path);
    }
    for (int format : formats) {
        jobs.push_back(run_logged_job(box, format, box.path("out" + std::to_string(format)), paths,
                                      [](int answer, const std::string& log) {
                                          return std::to_string(answer) +
                                                 (log.find(kDamageLine) != std::string::npos ? " logged"
                                                                                             : "") +
                                                 (log.find(kWholeLine) != std::string::npos ? " whole" : "");
                                      }));
    }
    return jobs;
}

// Every corruption of the table, in a JPEG file and in the same JPEG inside a PDF, and a JPEG-in-TIFF page
// with half of one strip zeroed: libjpeg (libtiff) calls each damaged, and File answers 8193 with the
// damage in the log, in every format, while the whole inputs answer 0 and the job ends well. It guards
// against a scan that a marker ends early, or data that runs past its end, passing in silence as a whole
// page grey below the damage.
TEST(KQDamagedJpegTest, DamagedJpegDataIsADamagedPageInEveryFormat) {
    Sandbox box;
    constexpr int kDpi = 100;
    std::vector<Input> inputs;
    for (int samples : {1, 3}) {
        const std::string kind = samples == 1 ? "grey" : "colour";
        const Image image = scenery(160, 120, samples, true);
        const std::vector<uint8_t> whole = bytes_of(
            jfif_jpeg(box, "src", image, samples == 1 ? "-quality 90" : "-quality 90 -sample 2x2", kDpi));
        ASSERT_FALSE(whole.empty());
        ASSERT_FALSE(jpegtest::libjpeg_verdict(whole).damaged());
        const auto add = [&](const std::string& what, const std::vector<uint8_t>& jpeg, bool damaged) {
            const std::string name = kind + std::to_string(inputs.size());
            write_file(box.path(name + ".jpg"), text_of(jpeg));
            inputs.push_back({kind + " JPEG, " + what, box.path(name + ".jpg"), damaged});
            write_file(box.path(name + ".pdf"), pdf_of_jpeg(jpeg, image.width, image.height, samples, kDpi));
            inputs.push_back({kind + " JPEG in a PDF, " + what, box.path(name + ".pdf"), damaged});
        };
        add("whole", whole, false);
        for (const jpegtest::Corruption& row : jpegtest::corruptions()) {
            const std::vector<uint8_t> bytes = row.make(whole);
            const jpegtest::LibjpegVerdict libjpeg = jpegtest::libjpeg_verdict(bytes);
            EXPECT_TRUE(libjpeg.damaged()) << row.what << ": libjpeg finds no damage";
            add(row.what, bytes, libjpeg.damaged());
        }
        for (bool damaged : {false, true}) {
            const std::string path = box.path(kind + (damaged ? "-damaged" : "-whole") + ".tif");
            write_jpeg_tiff(path, image, damaged);
            EXPECT_EQ(libtiff_calls_damaged(path), damaged);
            inputs.push_back(
                {kind + " JPEG-in-TIFF page" + (damaged ? ", half a strip zeroed" : ""), path, damaged});
        }
    }
    const std::vector<int> formats = {0, 1, 2};
    const auto jobs = run_jobs(box, inputs, formats);
    for (size_t f = 0; f < formats.size(); ++f) {
        SCOPED_TRACE("format " + std::to_string(formats[f]));
        const std::vector<std::string>& lines = jobs[f];
        ASSERT_EQ(lines.size(), inputs.size() + 2);
        EXPECT_EQ(lines.front(), "0");
        EXPECT_EQ(lines.back(), "0") << "the job ends well";
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(lines[i + 1], inputs[i].damaged ? "8193 logged" : "0") << inputs[i].what;
        }
        if (formats[f] != 2) {
            const ToolResult pages =
                run_tool("qpdf --show-npages '" + box.path("out" + std::to_string(formats[f])) + "'");
            EXPECT_EQ(pages.output, std::to_string(inputs.size()) + "\n") << "every page is written";
        }
    }
}

// A small baseline JPEG cut at every byte of its data, in one job: a cut that leaves less than a bit for
// each block is refused (8192), every other cut before the EOI is a damaged page (8193, logged), and only
// the cut right at the EOI is whole (0, noted as whole without its EOI). The
// picture has several rows of MCUs, so that some cuts fall where a row's data ends.
TEST(KQDamagedJpegTest, ABaselineJpegCutAtEveryByteIsWholeOnlyAtItsEoi) {
    Sandbox box;
    const std::vector<uint8_t> whole =
        bytes_of(jfif_jpeg(box, "src", scenery(16, 40, 1, true), "-quality 75", 100));
    constexpr size_t kBlocks = 2 * 5; // 16 x 40 grey
    ASSERT_FALSE(whole.empty());
    const jpegtest::ScanRange range = jpegtest::scan_range(whole);
    ASSERT_EQ(range.end, whole.size() - 2);
    std::vector<Input> inputs;
    for (size_t cut = range.begin; cut <= whole.size(); ++cut) {
        const std::string path = box.path("cut" + std::to_string(cut) + ".jpg");
        write_file(path,
                   text_of(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))));
        inputs.push_back(
            {"cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()), path, cut < range.end});
    }
    const auto jobs = run_jobs(box, inputs, {0});
    const std::vector<std::string>& lines = jobs[0];
    ASSERT_EQ(lines.size(), inputs.size() + 2);
    EXPECT_EQ(lines.back(), "0");
    for (size_t i = 0; i < inputs.size(); ++i) {
        const size_t cut = range.begin + i;
        SCOPED_TRACE(inputs[i].what);
        if (8 * (cut - range.begin) < kBlocks) {
            // Less than a bit for each of the picture's blocks: the data cannot make it, refused at once.
            EXPECT_EQ(lines[i + 1], "8192");
        } else if (cut < range.end) {
            EXPECT_EQ(lines[i + 1], "8193 logged");
        } else if (cut == range.end) {
            EXPECT_EQ(lines[i + 1], "0 whole");
        } else if (cut == whole.size()) {
            EXPECT_EQ(lines[i + 1], "0");
        } else {
            // The 0xFF of the EOI kept: whole without its EOI, or damaged, never both.
            EXPECT_TRUE(lines[i + 1] == "0 whole" || lines[i + 1] == "8193 logged") << lines[i + 1];
        }
    }
}

} // namespace
