// Scanned pages saved through the writers of the save flow with JPEG coding: JPEG files that
// djpeg reads at every quality level, TIFF files with JPEG strips that libtiff (through
// ImageMagick) shows in the right colours, and PDF files with DCT images that pass qpdf --check
// and render with Ghostscript as their JPEG decodes.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CImgToJPEG.h"
#include "scandesk/codecs/CImgToPDF.h"
#include "scandesk/codecs/CImgToTIFF2.h"
#include "scandesk/codecs/CJpegOption.h"
#include "scandesk/codecs/CPdfOption.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace {

// Named one by one: the folder's other tests bring codec_test's helpers of the same names into
// the same unit when it is built as one.
using jpeg_test::Bytes;
using jpeg_test::Image;
using jpeg_test::MakePicture;
using jpeg_test::Psnr;
using jpeg_test::ReadFile;
using jpeg_test::ReadPnm;
using jpeg_test::RunCommand;
using jpeg_test::TempPath;
using jpeg_test::WriteFile;

// No set-up: a program that links the codecs, and not the application, writes JPEG as it is.
class CImgToJPEGOracleTest : public ::testing::Test {};

// Feeds the page's first `bytes` bytes (all of them by default) in transfer strips of 1000 bytes,
// as scanner memory transfers come.
void FeedRows(CImgToFile& writer, const Image& img, size_t bytes = std::string::npos) {
    bytes = std::min(bytes, img.pixels.size());
    for (size_t at = 0; at < bytes; at += 1000) {
        const size_t n = std::min<size_t>(1000, bytes - at);
        writer.Write(static_cast<uint32_t>(n), img.pixels.data() + at);
    }
}

CImgParam PageOf(const Image& img, double resolution) {
    return CImgParam(img.components == 1 ? 2 : 3, img.width, img.height, img.width * img.components,
                     resolution);
}

// Saves the page at 200 dpi to a JPEG file at the quality level, as much of it as the first `bytes`
// bytes of its rows (all of them by default); the page ends without an error.
void SaveJpeg(const Image& img, int level, const std::string& path, size_t bytes = std::string::npos) {
    CJpegOption option(level);
    CImgToJPEG writer;
    writer.Open(&option, path.c_str());
    CImgParam page = PageOf(img, 200);
    writer.BeginPage(&page);
    FeedRows(writer, img, bytes);
    EXPECT_EQ(writer.EndPage(), 0);
    writer.Close();
}

TEST_F(CImgToJPEGOracleTest, JpegSaveAtEachQualityLevelReadsWithDjpeg) {
    struct Case {
        const char* reason;
        int components;
        int level;
        double minimumPsnr;
    };
    const Case cases[] = {
        {"colour, level 1 (lowest quality)", 3, 1, 30},
        {"colour, level 2", 3, 2, 33},
        {"colour, level 3", 3, 3, 36},
        {"colour, level 4 (highest quality)", 3, 4, 40},
        {"grey, level 2", 1, 2, 33},
    };
    double lastPsnr = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // 203 rows: the last band holds 3 rows.
        const Image img = MakePicture(301, 203, c.components, 11);
        const std::string path = TempPath("save.jpg"), decoded = TempPath("save.pnm");
        SaveJpeg(img, c.level, path);

        std::string warnings;
        ASSERT_EQ(RunCommand("djpeg -outfile " + decoded + " " + path, &warnings), 0) << warnings;
        EXPECT_EQ(warnings, "");
        const Image back = ReadPnm(decoded);
        ASSERT_EQ(back.pixels.size(), img.pixels.size());
        const double psnr = Psnr(img, back);
        EXPECT_GT(psnr, c.minimumPsnr);
        if (c.components == 3) {
            EXPECT_GT(psnr, lastPsnr) << "a higher level keeps more of the page";
            lastPsnr = psnr;
        }
        // The JFIF header carries the scan resolution.
        const Bytes file = ReadFile(path);
        ASSERT_GT(file.size(), 20u);
        EXPECT_EQ(file[13], 1);                   // units: dots per inch
        EXPECT_EQ(file[14] << 8 | file[15], 200); // x density
        std::remove(path.c_str());
        std::remove(decoded.c_str());
    }
}

TEST_F(CImgToJPEGOracleTest, TheWriterInterfaceMakesJpegWritersOfItsOwn) {
    const Image img = MakePicture(40, 24, 1, 3);
    const std::string path = TempPath("made.jpg"), decoded = TempPath("made.pgm");
    std::unique_ptr<CImgToFile> writer(CImgToFile::CreateJpegWriter());
    ASSERT_EQ(writer->GetType(), CImgToFile::kTypeJpeg);
    CJpegOption option(3);
    writer->Open(&option, path.c_str());
    CImgParam page = PageOf(img, 100);
    writer->BeginPage(&page);
    FeedRows(*writer, img);
    EXPECT_EQ(writer->EndPage(), 0);
    writer->Close();
    std::string warnings;
    ASSERT_EQ(RunCommand("djpeg -outfile " + decoded + " " + path, &warnings), 0) << warnings;
    const Image back = ReadPnm(decoded);
    ASSERT_EQ(back.pixels.size(), img.pixels.size());
    EXPECT_GT(Psnr(img, back), 36.0);
    std::remove(path.c_str());
    std::remove(decoded.c_str());
}

// A page cut short (its transfer cancelled) is saved as high as the rows that came, as the TIFF and
// PDF writers keep it: djpeg reads a frame of that height without a warning, its rows the page's;
// a row begun counts, ended white.
TEST_F(CImgToJPEGOracleTest, APageCutShortIsAsHighAsTheRowsThatCame) {
    struct Case {
        const char* reason;
        int components;
        int level;
        size_t bytesCame;
        int height; // of the frame djpeg reads
    };
    const Case cases[] = {
        {"grey, in the middle of a band", 1, 2, 301u * 100, 100},
        {"grey, at a band's end", 1, 2, 301u * 96, 96},
        {"grey, one row", 1, 3, 301u, 1},
        {"grey, a row begun", 1, 2, 301u * 57 + 100, 58},
        {"colour, finest level", 3, 4, 903u * 77, 77},
        {"colour, coarsest level (chroma halved both ways)", 3, 1, 903u * 77 + 3, 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Image img = MakePicture(301, 203, c.components, 5);
        const std::string path = TempPath("cut.jpg"), decoded = TempPath("cut.pnm");
        SaveJpeg(img, c.level, path, c.bytesCame);

        std::string warnings;
        ASSERT_EQ(RunCommand("djpeg -outfile " + decoded + " " + path, &warnings), 0) << warnings;
        EXPECT_EQ(warnings, "");
        const Image back = ReadPnm(decoded);
        EXPECT_EQ(back.width, 301);
        ASSERT_EQ(back.height, c.height);
        // The whole rows that came are the page's.
        Image came = img;
        came.height = static_cast<int>(c.bytesCame / (301u * c.components));
        came.pixels.resize(c.bytesCame / (301u * c.components) * 301u * c.components);
        Image backRows = back;
        backRows.height = came.height;
        backRows.pixels.resize(came.pixels.size());
        EXPECT_GT(Psnr(came, backRows), 29.0);
        std::remove(path.c_str());
        std::remove(decoded.c_str());
    }
}

TEST_F(CImgToJPEGOracleTest, BilevelPageCannotBeAJpegAndLeavesNoFile) {
    const std::string path = TempPath("bilevel.jpg");
    CJpegOption option(2);
    CImgToJPEG writer;
    writer.Open(&option, path.c_str());
    CImgParam page(1, 64, 16, 8, 200);
    EXPECT_THROW(writer.BeginPage(&page), unsigned long);
    writer.AbandonOutput();
    writer.Close();
    EXPECT_TRUE(ReadFile(path).empty());
}

TEST_F(CImgToJPEGOracleTest, TiffJpegStripsShowTheirColoursInLibtiff) {
    const Image img = MakePicture(120, 37, 3, 4); // strips of 8 rows, the last of 5
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToTIFF2 writer;
    CPdfOption codings(0, 1, 2, 4);
    writer.Attach(&codings, &file);
    CImgParam page = PageOf(img, 150);
    writer.BeginPage(&page);
    FeedRows(writer, img);
    writer.EndPage();
    writer.Close();
    const uint8_t* data = static_cast<const uint8_t*>(file.GetData());
    const Bytes tiff(data, data + file.Length());
    const std::string path = TempPath("strips.tif"), decoded = TempPath("strips.ppm");
    WriteFile(path, tiff);

    std::string info;
    ASSERT_EQ(RunCommand("tiffinfo " + path + " > " + decoded + ".txt", &info), 0) << info;
    const Bytes text = ReadFile(decoded + ".txt");
    const std::string tiffinfo(text.begin(), text.end());
    EXPECT_NE(tiffinfo.find("YCbCr"), std::string::npos) << tiffinfo;
    ASSERT_EQ(RunCommand("convert " + path + " -depth 8 ppm:" + decoded, &info), 0) << info;
    const Image back = ReadPnm(decoded);
    ASSERT_EQ(back.pixels.size(), img.pixels.size());
    EXPECT_GT(Psnr(img, back), 35.0) << "YCbCr samples shown as RGB would be far off";
    for (const std::string& p : {path, decoded, decoded + ".txt"})
        std::remove(p.c_str());
}

TEST_F(CImgToJPEGOracleTest, PdfDctImagePassesQpdfAndRendersLikeItsJpeg) {
    const Image img = MakePicture(96, 64, 3, 9);
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToPDF writer;
    CPdfOption codings(0, 1, 2, 3);
    writer.Attach(&codings, &file);
    CImgParam page = PageOf(img, 72); // 1 pixel a point: Ghostscript at 72 dpi renders 1:1
    writer.BeginPage(&page);
    FeedRows(writer, img);
    writer.EndPage();
    writer.Close();
    const uint8_t* data = static_cast<const uint8_t*>(file.GetData());
    const std::string path = TempPath("dct.pdf"), rendered = TempPath("dct.ppm"), prefix = TempPath("dctimg");
    WriteFile(path, Bytes(data, data + file.Length()));

    std::string errors;
    EXPECT_EQ(RunCommand("qpdf --check " + path + " > /dev/null", &errors), 0) << errors;
    ASSERT_EQ(RunCommand("pdfimages -j " + path + " " + prefix, &errors), 0) << errors;
    const std::string jpeg = prefix + "-000.jpg", jpegDecoded = prefix + ".ppm";
    ASSERT_EQ(RunCommand("djpeg -outfile " + jpegDecoded + " " + jpeg, &errors), 0)
        << "the image is a DCT stream";
    ASSERT_EQ(RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile=" + rendered +
                             " " + path,
                         &errors),
              0)
        << errors;
    const Image fromJpeg = ReadPnm(jpegDecoded), rendering = ReadPnm(rendered);
    ASSERT_EQ(fromJpeg.pixels.size(), img.pixels.size());
    // The page may be taller than the image, which is centred on it: take the image's rows.
    ASSERT_EQ(rendering.width, img.width);
    ASSERT_GE(rendering.height, img.height);
    const size_t rowBytes = static_cast<size_t>(img.width) * 3;
    const size_t top = static_cast<size_t>(rendering.height - img.height) / 2;
    Image fromGs = img;
    fromGs.pixels.assign(rendering.pixels.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
                         rendering.pixels.begin() +
                             static_cast<std::ptrdiff_t>((top + img.height) * rowBytes));
    EXPECT_GT(Psnr(img, fromJpeg), 33.0);
    EXPECT_GT(Psnr(fromJpeg, fromGs), 40.0);
    if (!HasFailure()) {
        for (const std::string& p : {path, rendered, jpeg, jpegDecoded})
            std::remove(p.c_str());
    }
}

} // namespace
