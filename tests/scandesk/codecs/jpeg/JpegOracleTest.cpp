// Our JPEG files against libjpeg-turbo's djpeg and cjpeg: our baseline files decode without a
// warning at the quality cjpeg reaches with the same tables and sampling, and files cjpeg makes
// decode with our library as djpeg decodes them.

#include <gtest/gtest.h>

#include "scandesk/Common/CStdFile.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace {

using namespace jpeg_test;

// Five temporary paths built from one tag. The destructor deletes them, so a case that leaves
// early through a failed ASSERT still cleans up. Two live objects with the same tag would share
// their files, which is why the tests create one inside the loop body, where it ends with its
// case.
struct OracleFiles {
    std::string source, ours, oursDecoded, theirs, theirsDecoded;
    explicit OracleFiles(const std::string& tag)
        : source(TempPath(tag + "_src.pnm")), ours(TempPath(tag + "_ours.jpg")),
          oursDecoded(TempPath(tag + "_ours.pnm")), theirs(TempPath(tag + "_theirs.jpg")),
          theirsDecoded(TempPath(tag + "_theirs.pnm")) {}
    ~OracleFiles() {
        // A path that was not written is no problem here: std::remove fails on it and the result
        // is ignored.
        for (const std::string* p : {&source, &ours, &oursDecoded, &theirs, &theirsDecoded})
            std::remove(p->c_str());
    }
};

// cjpeg's -scans with a script of the given text written to the file `script`; nothing without a
// script.
std::string ScansArgument(const char* scans, const std::string& script) {
    // Null means cjpeg's own scan layout. No script is written then, and the caller's later
    // std::remove of the script path has nothing to delete.
    if (scans == nullptr)
        return std::string();
    const std::string text = scans;
    WriteFile(script, Bytes(text.begin(), text.end()));
    // The leading space lets the caller append the result straight to the other arguments, and the
    // empty result above adds nothing.
    return " -scans " + script;
}

// cjpeg's -sample takes the luminance factors as HxV; chrominance stays 1x1.
std::string SampleArgument(uint16_t lumaSampling) {
    // The horizontal factor is the low byte and the vertical factor the high byte, so 0x0102
    // becomes "2x1" (4:2:2) and 0x0201 becomes "1x2" (4:4:0).
    return std::to_string(lumaSampling & 0xFF) + "x" + std::to_string(lumaSampling >> 8);
}

TEST(JpegOracleTest, OurBaselineFilesDecodeWithDjpegAsWellAsCjpegFiles) {
    struct Case {
        const char* reason;
        int components;
        uint16_t lumaSampling;
        int16_t quality;
        uint16_t restartRows;
    };
    const Case cases[] = {
        {"colour 4:2:2, the application's default sampling", 3, 0x0102, 75, 8},
        {"colour 4:4:4 at high quality", 3, 0x0101, 95, 0},
        {"colour 4:2:0 at low quality", 3, 0x0202, 30, 1},
        {"colour 4:4:0, vertical subsampling only", 3, 0x0201, 75, 8},
        {"grey, one block a MCU", 1, 0x0101, 75, 8},
        {"grey at quality 100", 1, 0x0101, 100, 0},
    };
    // Neither side is a multiple of 8 or 16, so the last MCU column and row are partial. With 16 x
    // 16 MCUs, 203 = 12 * 16 + 11 and 157 = 9 * 16 + 13.
    const Image source = MakePicture(203, 157, 3);
    const Image grey = MakePicture(203, 157, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Image& img = c.components == 1 ? grey : source;
        OracleFiles files("enc");
        WritePnm(files.source, img);
        EncodeOptions opt;
        opt.lumaSampling = c.lumaSampling;
        opt.quality = c.quality;
        opt.restartRows = c.restartRows;
        int32_t error = 0;
        const Bytes ours = Encode(img, opt, &error);
        // An empty result is how Encode reports failure. Stopping here keeps djpeg from being run
        // on an empty file, which would hide the library's own error code.
        ASSERT_FALSE(ours.empty()) << "library error " << error;
        WriteFile(files.ours, ours);

        std::string warnings;
        // djpeg and cjpeg both run with -dct int throughout, so the two quality figures below are
        // not skewed by different DCT methods. The exit status and the message text are checked
        // separately.
        ASSERT_EQ(RunCommand("djpeg -dct int -outfile " + files.oursDecoded + " " + files.ours, &warnings), 0)
            << warnings;
        EXPECT_EQ(warnings, "");
        const Image oursDecoded = ReadPnm(files.oursDecoded);
        // Psnr compares sample by sample, so both images must have the same number of samples
        // before it is called.
        ASSERT_EQ(oursDecoded.pixels.size(), img.pixels.size());

        // A grey source has no chrominance to subsample, so cjpeg gets no -sample argument for it.
        const std::string sampling = c.components == 1 ? "" : " -sample " + SampleArgument(c.lumaSampling);
        ASSERT_EQ(RunCommand("cjpeg -dct int -baseline -quality " + std::to_string(c.quality) + sampling +
                             " -outfile " + files.theirs + " " + files.source),
                  0);
        ASSERT_EQ(RunCommand("djpeg -dct int -outfile " + files.theirsDecoded + " " + files.theirs), 0);
        const Image theirsDecoded = ReadPnm(files.theirsDecoded);
        ASSERT_EQ(theirsDecoded.pixels.size(), img.pixels.size());

        const double oursPsnr = Psnr(img, oursDecoded), theirsPsnr = Psnr(img, theirsDecoded);
        // Half a decibel is allowed for different rounding. If cjpeg reaches 35.0 dB, 34.6 dB
        // passes and 34.4 dB fails.
        EXPECT_GE(oursPsnr, theirsPsnr - 0.5) << "ours " << oursPsnr << " dB, cjpeg " << theirsPsnr << " dB";
        // The comparison above is relative, so it would also hold if both files were equally bad.
        // This floor catches that.
        EXPECT_GT(oursPsnr, 25.0);
    }
}

TEST(JpegOracleTest, CjpegFilesDecodeWithinOneLevelOfDjpeg) {
    struct Case {
        const char* reason;
        int components;
        const char* arguments;
        // The default lets most rows of the table leave the script out, which gives them a null
        // pointer and cjpeg's usual scan layout.
        const char* scans = nullptr; // a scan script for cjpeg -scans
    };
    // One scan per component, the components in frame order.
    const char* const kOneScanEach = "0;\n1;\n2;\n";
    // A script entry lists component indexes counted from 0 and ends with a semicolon. In -restart
    // a plain number counts MCU rows, while the suffix B counts MCUs. In a scan of a single
    // component an MCU is one block, so 3B there means three blocks.
    const Case cases[] = {
        {"grey", 1, "-grayscale"},
        {"colour 4:4:4", 3, "-sample 1x1"},
        {"colour 4:4:4, restart every row", 3, "-sample 1x1 -restart 1"},
        {"colour 4:4:4, restart every 5 MCUs", 3, "-sample 1x1 -restart 5B"},
        {"grey with optimised Huffman tables", 1, "-grayscale -optimize"},
        {"colour 4:4:4 with optimised Huffman tables", 3, "-sample 1x1 -optimize -quality 90"},
        {"colour 4:2:2", 3, "-sample 2x1"},
        {"colour 4:2:0 (cjpeg's default)", 3, ""},
        {"colour 4:4:0", 3, "-sample 1x2"},
        {"colour 4:2:0 with restarts and optimised tables", 3, "-restart 2 -optimize"},
        {"non-interleaved 4:2:0", 3, "", kOneScanEach},
        {"non-interleaved 4:4:4", 3, "-sample 1x1 -quality 95", kOneScanEach},
        {"non-interleaved 4:2:2, restart every 3 blocks", 3, "-sample 2x1 -restart 3B", kOneScanEach},
        {"non-interleaved 4:4:0, restart every row", 3, "-sample 1x2 -restart 1", kOneScanEach},
        {"non-interleaved 4:2:0 with tables optimised per scan", 3, "-optimize -quality 85", kOneScanEach},
        {"non-interleaved, the chrominance scans first", 3, "-sample 2x2", "1;\n2;\n0;\n"},
        {"non-interleaved 4:2:2, Cr before Y before Cb, restarts", 3, "-sample 2x1 -restart 2",
         "2;\n0;\n1;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Odd sizes: partial MCUs at the right and bottom edges.
        const Image img = MakePicture(171, 93, c.components, 7);
        OracleFiles files("dec");
        WritePnm(files.source, img);
        // The script is not one of the OracleFiles paths, so it is removed by hand once cjpeg has
        // read it.
        const std::string script = TempPath("dec_scans.txt");
        const std::string scanArgument = ScansArgument(c.scans, script);
        ASSERT_EQ(RunCommand(std::string("cjpeg -dct int -baseline ") + c.arguments + scanArgument +
                             " -outfile " + files.theirs + " " + files.source),
                  0);
        std::remove(script.c_str());
        ASSERT_EQ(RunCommand("djpeg -dct int -outfile " + files.theirsDecoded + " " + files.theirs), 0);
        const Image reference = ReadPnm(files.theirsDecoded);
        int32_t error = 0;
        const Image ours = Decode(ReadFile(files.theirs), &error);
        ASSERT_EQ(ours.pixels.size(), reference.pixels.size()) << "library error " << error;
        EXPECT_EQ(ours.components, c.components);
        // One level leaves room for two integer transforms that round differently. A wrong
        // coefficient, a lost restart or a shifted block would show as a larger difference. By
        // default djpeg interpolates the chrominance of 4:2:2 and 4:2:0 files smoothly, so those
        // cases also hold our upsampling to that result.
        EXPECT_LE(MaxDifference(ours, reference), 1);
        if (c.scans != nullptr) {
            // Over a program file object the scans' streams share one file and keep their own
            // positions.
            CStdFile file(files.theirs.c_str());
            file.Open(1);
            // The test owns the file object and the stream works on top of it, so the stream is
            // destroyed before the file is closed.
            JpegStream* stream = JpegLib_CreateFileStream(&file, kJpegModeRead);
            const Image fromFile = DecodeStream(stream, &error);
            JpegLib_DestroyStream(stream);
            file.Close();
            // The same decoder reads the same bytes, so the pixels must be equal here, with no
            // tolerance of one level.
            EXPECT_EQ(fromFile.pixels, ours.pixels) << "library error " << error;
        }
    }
}

// Our frames coded one scan per component hold the same coefficients as our interleaved ones:
// djpeg decodes both to the same pixels, without a warning, and so do we.
TEST(JpegOracleTest, OurScanPerComponentFilesDecodeWithDjpegAsTheInterleavedOnes) {
    struct Case {
        const char* reason;
        uint16_t lumaSampling;
        uint16_t restartRows;
        int width, height;
    };
    const Case cases[] = {
        {"4:2:2, restart every 8 MCU rows", 0x0102, 8, 203, 157},
        {"4:2:0: luminance blocks held back a row, odd block counts", 0x0202, 0, 203, 157},
        {"4:2:0, restart every MCU row", 0x0202, 1, 100, 100},
        {"4:4:0, vertical subsampling only", 0x0201, 2, 77, 45},
        {"4:4:4", 0x0101, 0, 64, 48},
        {"4:2:0 narrower and lower than one MCU", 0x0202, 0, 9, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Image img = MakePicture(c.width, c.height, 3, 11);
        EncodeOptions opt;
        opt.lumaSampling = c.lumaSampling;
        opt.restartRows = c.restartRows;
        opt.quality = 80;
        int32_t error = 0;
        const Bytes interleaved = Encode(img, opt, &error);
        ASSERT_FALSE(interleaved.empty()) << "library error " << error;
        // This is the one option that changes between the two encodings, so a difference in the
        // decoded pixels can come from nothing but the scan layout.
        opt.interleaved = 0;
        const Bytes separate = Encode(img, opt, &error);
        ASSERT_FALSE(separate.empty()) << "library error " << error;
        // The header counts prove that the option took effect. Without them the test could compare
        // two interleaved files and still pass.
        EXPECT_EQ(ScanHeaders(separate).size(), 3u);
        EXPECT_EQ(ScanHeaders(interleaved).size(), 1u);

        OracleFiles files("sep");
        // Both files come from our library here. The `ours` path holds the one with three scans
        // and the `theirs` path the interleaved one.
        WriteFile(files.ours, separate);
        WriteFile(files.theirs, interleaved);
        std::string warnings;
        ASSERT_EQ(RunCommand("djpeg -dct int -outfile " + files.oursDecoded + " " + files.ours, &warnings), 0)
            << warnings;
        EXPECT_EQ(warnings, "");
        ASSERT_EQ(RunCommand("djpeg -dct int -outfile " + files.theirsDecoded + " " + files.theirs), 0);
        const Image fromSeparate = ReadPnm(files.oursDecoded), fromInterleaved = ReadPnm(files.theirsDecoded);
        ASSERT_EQ(fromSeparate.pixels.size(), img.pixels.size());
        // The scan layout changes the order in which blocks are stored, not their coefficients, so
        // one decoder must give identical pixels for both files.
        EXPECT_EQ(fromSeparate.pixels, fromInterleaved.pixels);

        const Image ours = Decode(separate, &error);
        ASSERT_EQ(ours.pixels.size(), img.pixels.size()) << "library error " << error;
        EXPECT_EQ(ours.pixels, Decode(interleaved).pixels);
        // Two different decoders are compared here, so rounding may differ by one level, unlike in
        // the exact comparison above.
        EXPECT_LE(MaxDifference(ours, fromSeparate), 1);
    }
}

// cjpeg -rgb codes the RGB samples as they are and says so with an Adobe segment of transform 0;
// a YCbCr file with an Adobe segment of transform 1 stays YCbCr.
TEST(JpegOracleTest, AdobeTransformFlagDecidesTheColours) {
    struct Case {
        const char* reason;
        const char* arguments;
        const char* scans;
        int32_t colorType;
    };
    const Case cases[] = {
        {"RGB, one scan", "-rgb", nullptr, kJpegRgb},
        {"RGB with restarts", "-rgb -restart 1", nullptr, kJpegRgb},
        {"RGB, one scan per component", "-rgb", "0;\n1;\n2;\n", kJpegRgb},
        {"YCbCr (no Adobe segment)", "-sample 1x1", nullptr, kJpegYcc},
    };
    const Image img = MakePicture(90, 61, 3, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        OracleFiles files("adobe");
        WritePnm(files.source, img);
        const std::string script = TempPath("adobe_scans.txt");
        const std::string scanArgument = ScansArgument(c.scans, script);
        ASSERT_EQ(RunCommand(std::string("cjpeg -dct int -baseline -quality 90 ") + c.arguments +
                             scanArgument + " -outfile " + files.theirs + " " + files.source),
                  0);
        std::remove(script.c_str());
        ASSERT_EQ(RunCommand("djpeg -dct int -outfile " + files.theirsDecoded + " " + files.theirs), 0);
        const Image reference = ReadPnm(files.theirsDecoded);
        int32_t error = 0, colorType = 0;
        const Image ours = Decode(ReadFile(files.theirs), &error, &colorType);
        ASSERT_EQ(ours.pixels.size(), reference.pixels.size()) << "library error " << error;
        // The type is checked apart from the pixels, so a failure shows whether the decoder
        // misread the colour marking or went wrong later.
        EXPECT_EQ(colorType, c.colorType);
        EXPECT_LE(MaxDifference(ours, reference), 1);
        // Agreement with djpeg alone would not show that the colours are those of the source.
        // Samples taken for the wrong colour space would fall far below 30 dB.
        EXPECT_GT(Psnr(img, ours), 30.0);
    }

    // An Adobe segment of transform 1 put into a YCbCr file changes nothing.
    OracleFiles files("adobe1");
    WritePnm(files.source, img);
    ASSERT_EQ(
        RunCommand("cjpeg -dct int -baseline -sample 1x1 -outfile " + files.theirs + " " + files.source), 0);
    Bytes file = ReadFile(files.theirs);
    // Marker FF EE, then the length 0x000E = 14, which counts its own two bytes: 2 for the length,
    // 5 letters, 2 for the version, 4 for the flags and 1 for the transform, here 1.
    const Bytes adobe{0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0, 0, 0, 0, 1};
    // Offset 2 is just behind the two-byte start-of-image marker, which has to stay first in the
    // file.
    file.insert(file.begin() + 2, adobe.begin(), adobe.end());
    int32_t colorType = 0;
    const Image ours = Decode(file, nullptr, &colorType);
    EXPECT_EQ(colorType, kJpegYcc);
    EXPECT_GT(Psnr(img, ours), 30.0);
}

// Frames coded one scan per component that the decoder cannot take whole end with the library's
// error, never with rows it did not decode.
TEST(JpegOracleTest, BrokenScansAreRefused) {
    const Image img = MakePicture(64, 48, 3, 3);
    const std::string source = TempPath("scans_src.pnm"), script = TempPath("scans.txt"),
                      coded = TempPath("scans.jpg");
    WritePnm(source, img);
    // Each call overwrites the same script and JPEG file, so the bytes are returned as a copy.
    // EXPECT is used since an ASSERT cannot stand in a function that returns a value.
    auto encode = [&](const std::string& scans) {
        WriteFile(script, Bytes(scans.begin(), scans.end()));
        EXPECT_EQ(RunCommand("cjpeg -baseline -scans " + script + " -outfile " + coded + " " + source), 0);
        return ReadFile(coded);
    };
    const Bytes inOrder = encode("0;\n1;\n2;\n");
    size_t lastScan = 0;
    for (size_t i = 0; i + 1 < inOrder.size(); ++i) {
        // FF DA starts a scan header. Inside coded data an FF byte is followed by 00 or a restart
        // marker, so the last match is the header of the third scan.
        if (inOrder[i] == 0xFF && inOrder[i + 1] == 0xDA)
            lastScan = i;
    }
    ASSERT_GT(lastScan, 0u);
    // The last scan header names component 2 (Cb) again instead of 3 (Cr).
    Bytes twice = inOrder;
    // Counted from the marker, bytes 0 and 1 are FF DA, 2 and 3 the length, 4 the component count
    // and 5 the first component's id. The ids in the file are 1 to 3, while the script counts from
    // 0.
    ASSERT_EQ(twice[lastScan + 5], 3);
    twice[lastScan + 5] = 2;
    struct Case {
        const char* reason;
        Bytes file;
        int32_t error;
    };
    // The cut at 3/5 uses whole numbers, so a file of 1000 bytes would keep 600. The cut at
    // lastScan keeps the first two scans whole and drops the third with its header.
    const Case cases[] = {
        {"a scan names a component twice", twice, kJpegErrComponentCount},
        {"the chrominance components share one scan", encode("0;\n1 2;\n"), kJpegErrComponentCount},
        {"the file ends inside the second scan",
         Bytes(inOrder.begin(), inOrder.begin() + static_cast<std::ptrdiff_t>(inOrder.size() * 3 / 5)),
         kJpegErrRead},
        {"the file ends before the last scan header", Bytes(inOrder.begin(), inOrder.begin() + lastScan),
         kJpegErrRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        int32_t error = 0;
        const Image decoded = Decode(c.file, &error);
        EXPECT_EQ(error, c.error);
        // The error code alone is not enough: a decoder could report it and still hand back a
        // full-sized image with undecoded rows.
        EXPECT_LT(decoded.pixels.size(), img.pixels.size()) << "no whole image from a broken frame";
    }
    for (const std::string* p : {&source, &script, &coded})
        std::remove(p->c_str());
}

} // namespace
