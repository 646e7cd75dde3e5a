// Thumbnails of JPEG, TIFF and BMP pages: their sizes, how close they come to a plain box-filter
// reduction of the page, and how they are stored: read back by our own JPEG library and TIFF
// reader and by djpeg (from the JFIF extension segment) and tiffinfo.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/CStdFile.h"
#include "scandesk/Image/CBMPImage.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/ImageOpen.h"
#include "scandesk/imgproc/ImageThumbnail.h"
#include "scandesk/codecs/CTIFFImage.h"
#include "scandesk/imgproc/CModeConv.h"
#include "scandesk/imgproc/CThumbNailConv.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"
#include "tests/scandesk/imgproc/ImgprocTestSupport.h"

namespace {

using namespace imgproc_test;
using codec_test::Bytes;

/// Writes the page as a file of the image's type.
void WritePageFile(CComImage* writer, const std::string& path, const Picture& page) {
    // Takes ownership of the writer at once, so a caller can pass a plain new expression. The
    // image is declared before the file and so is destroyed after it; the explicit Close at the
    // end finishes the file while the image still exists.
    std::unique_ptr<CComImage> image(writer);
    CStdFile file(path.c_str());
    // The file is a local object of this function, so the image must not delete it.
    image->SetFileNotOwned(1);
    WritePicture(*image, &file, page);
    file.Close();
}

// Callers name the format themselves: 1 for a TIFF page, 2 for a JPEG page, 6 for a BMP page. The
// stream is made inside the call and no pointer to it stays here, so it can be reached only
// through what OpenImage does with it.
std::unique_ptr<CComImage> OpenFile(const std::string& path, int type) {
    return std::unique_ptr<CComImage>(OpenImage(new CStdFile(path.c_str()), type, 0));
}

/// The data of the JFIF extension segment (APP0 "JFXX\0") of a JPEG file, after its coding byte,
/// and that coding byte; empty when there is none.
Bytes JfxxData(const Bytes& jpeg, int* coding) {
    // Starts behind the two bytes of the start-of-image marker. The walk stops at 0xDA, the start
    // of scan, because the coded data after it is no longer a chain of segments with lengths.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        // A segment's length is big-endian and counts its own two bytes but not the two marker
        // bytes. A segment at 2 with length 16 therefore ends at 2 + 2 + 16 = 20, where the next
        // marker stands.
        const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        // Eight is the smallest length that holds the length field (2), the identifier with its
        // zero byte (5) and the coding byte (1). The identifier is built with an explicit length
        // so that its final zero takes part in the comparison.
        if (jpeg[at + 1] == 0xE0 && length >= 8 &&
            std::string(jpeg.begin() + at + 4, jpeg.begin() + at + 9) == std::string("JFXX\0", 5)) {
            *coding = jpeg[at + 9];
            // The payload begins 10 bytes after the marker: marker 2, length 2, identifier 5,
            // coding 1.
            return Bytes(jpeg.begin() + at + 10, jpeg.begin() + at + 2 + length);
        }
        at += 2 + length;
    }
    return {};
}

// Gives the bytes to the external djpeg program through two files in the test's folder and reads
// its PNM output back. Each call overwrites the files of the one before, so only the returned
// picture may be kept. Kind '6' is a colour file with three channels; otherwise one channel is
// taken.
Picture DecodeWithDjpeg(const codec_test::TempDir& dir, const Bytes& jpeg) {
    const std::string in = dir.File("extracted.jpg"), out = dir.File("extracted.pnm");
    codec_test::WriteFile(in, jpeg);
    EXPECT_EQ(codec_test::Run("djpeg -pnm -outfile " + out + " " + in), 0);
    const codec_test::Pnm pnm = codec_test::ReadPnm(out);
    return Picture{pnm.width, pnm.height, pnm.kind == '6' ? 3 : 1, pnm.pixels};
}

struct Progress {
    int calls = 0, lastDone = -1, total = 0;
};
// Global because CountProgress is a plain function and has no object to write to. A test resets it
// just before the call it measures, or earlier counts would leak in.
Progress g_progress;
int CountProgress(int done, int total, int) {
    ++g_progress.calls;
    g_progress.lastDone = done;
    g_progress.total = total;
    return 1;
}

TEST(ThumbnailOracleTest, JpegThumbnailIsEmbeddedAndReadBackByOurLibraryAndDjpeg) {
    codec_test::TempDir dir;
    const std::string path = dir.File("page.jpg");
    WritePageFile(new CJPEGImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution), path,
                  Page(800, 600, 3));
    // The page as decoded from its file, not as drawn: measuring the thumbnail against this keeps
    // the page's own JPEG loss out of the comparison.
    Picture decoded;
    {
        // The inner block destroys the thumbnail and the page before the file is read again below,
        // so that what is examined is what they left on disk.
        auto page = OpenFile(path, 2);
        decoded = ReadPicture(*page);
        g_progress = {};
        std::unique_ptr<CComImage> thumbnail(MakeThumbnailImage(page.get(), CountProgress, 0, 0));
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->GetType(), 2);
        ImageRect b;
        thumbnail->GetBounds(&b);
        EXPECT_EQ(b.right - b.left, 80);
        EXPECT_EQ(b.bottom - b.top, 60);
        EXPECT_GT(g_progress.calls, 2);
        EXPECT_EQ(g_progress.lastDone, g_progress.total);
        // The total follows from the thumbnail's 60 rows: 2 x 60 x 1.1 = 132 steps. The line above
        // requires the last call to have reached it.
        EXPECT_EQ(g_progress.total, static_cast<int>(2 * 60 * 1.1));
    }
    const Picture reference = BoxReduce(decoded, 80, 60);
    const Bytes file = codec_test::ReadFile(path);
    int coding = 0;
    const Bytes data = JfxxData(file, &coding);
    ASSERT_FALSE(data.empty());
    // In the JFIF extension segment, code 0x10 means the thumbnail is itself a JPEG stream, which
    // is why djpeg can decode the payload as it stands.
    EXPECT_EQ(coding, 0x10);
    EXPECT_EQ(data.size() % 4, 0u);
    const Picture byDjpeg = DecodeWithDjpeg(dir, data);
    ASSERT_EQ(byDjpeg.width, 80);
    ASSERT_EQ(byDjpeg.height, 60);
    EXPECT_GE(Psnr(byDjpeg, reference), 30.0);

    // Our own reader finds the same thumbnail through the JFIF extension.
    CStdFile again(path.c_str());
    std::unique_ptr<CComImage> opened(OpenThumbnailImage(&again, 0));
    ASSERT_NE(opened, nullptr);
    const Picture ours = ReadPicture(*opened);
    ASSERT_EQ(ours.width, 80);
    ASSERT_EQ(ours.height, 60);
    EXPECT_GE(Psnr(ours, reference), 30.0);
    // Two decoders reading one stream should differ only slightly, hence 40 dB here against the 30
    // dB allowed where coding loss and a different reduction filter both count.
    EXPECT_GE(Psnr(ours, byDjpeg), 40.0);
    // The image reads through the file object, so it goes before the file is closed.
    opened.reset();
    again.Close();

    // The page itself still decodes as before.
    const Picture page = DecodeWithDjpeg(dir, file);
    ASSERT_EQ(page.width, 800);
    ASSERT_EQ(page.height, 600);
    EXPECT_GE(Psnr(page, decoded), 40.0);
}

TEST(ThumbnailOracleTest, PaddedJpegThumbnailLargerThanItsMemoryFile) {
    // The thumbnail is coded into a memory file of 60 x 240 + 2048 = 16448 bytes; padding to 20000
    // bytes must not write past it, and the segment carries exactly the padded length.
    codec_test::TempDir dir;
    const std::string path = dir.File("padded.jpg");
    WritePageFile(new CJPEGImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution), path,
                  Page(400, 300, 3));
    {
        auto page = OpenFile(path, 2);
        std::unique_ptr<CComImage> thumbnail(MakeThumbnailImage(page.get(), nullptr, 0, 20000));
        ASSERT_NE(thumbnail, nullptr);
    }
    int coding = 0;
    const Bytes data = JfxxData(codec_test::ReadFile(path), &coding);
    // 20000 bytes plus the 8 of length, identifier and coding still fit the segment's 16-bit
    // length field.
    ASSERT_EQ(data.size(), 20000u);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);
    // The last byte, and one at 19000, well beyond the 16448 bytes of the memory file, show that
    // the fill runs to the end of the segment. The djpeg run below shows that a decoder still
    // accepts the padded stream.
    EXPECT_EQ(data.back(), 0xFF);
    EXPECT_EQ(data[19000], 0xFF);
    const Picture byDjpeg = DecodeWithDjpeg(dir, data);
    EXPECT_EQ(byDjpeg.width, 80);
    EXPECT_EQ(byDjpeg.height, 60);
}

TEST(ThumbnailOracleTest, TiffThumbnailIsAReducedPageLinkedFromThePage) {
    codec_test::TempDir dir;
    const std::string path = dir.File("page.tif");
    const Picture source = Page(300, 400, 3);
    WritePageFile(new CTIFFImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution), path, source);
    {
        CStdFile single(path.c_str());
        EXPECT_EQ(OpenThumbnailImage(&single, 0), nullptr); // only pages after the first count
    }
    {
        auto page = OpenFile(path, 1);
        std::unique_ptr<CComImage> thumbnail(MakeThumbnailImage(page.get(), nullptr, 0, 0));
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->GetType(), 1);
        ImageRect b;
        thumbnail->GetBounds(&b);
        // The tighter side decides the scale: 60 / 400 = 0.15 is less than 80 / 300, so the width
        // becomes 300 x 0.15 = 45.
        EXPECT_EQ(b.right - b.left, 45); // 300 x 400 fitted into 80 x 60
        EXPECT_EQ(b.bottom - b.top, 60);
    }
    const std::string listing = dir.File("tiffinfo.txt");
    ASSERT_EQ(codec_test::Run("tiffinfo " + path + " > " + listing + " 2>&1"), 0);
    const std::string text = codec_test::ReadText(listing);
    // tiffinfo lists each directory of the file, so the full page and its reduced copy must both
    // appear, the latter with the reduced-resolution flag in its subfile type.
    EXPECT_NE(text.find("Image Width: 300 Image Length: 400"), std::string::npos) << text;
    EXPECT_NE(text.find("Image Width: 45 Image Length: 60"), std::string::npos) << text;
    EXPECT_NE(text.find("reduced-resolution image"), std::string::npos) << text;

    CStdFile again(path.c_str());
    std::unique_ptr<CComImage> opened(OpenThumbnailImage(&again, 0));
    ASSERT_NE(opened, nullptr);
    const Picture ours = ReadPicture(*opened);
    ASSERT_EQ(ours.width, 45);
    ASSERT_EQ(ours.height, 60);
    EXPECT_GE(Psnr(ours, BoxReduce(source, 45, 60)), 30.0);
}

TEST(ThumbnailOracleTest, BmpPageThumbnailAndBitmaps) {
    codec_test::TempDir dir;
    const std::string path = dir.File("page.bmp");
    const Picture source = Page(640, 480, 3);
    WritePageFile(new CBMPImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution), path, source);
    // Kept to show at the end of the block that making a thumbnail left the source file byte for
    // byte as it was.
    const Bytes before = codec_test::ReadFile(path);
    {
        auto page = OpenFile(path, 6);
        EXPECT_EQ(MakeThumbnailImage(page.get(), nullptr, 0, 0), nullptr); // BMP files carry none
        // No destination file is given, so the converter has to find a place for its result
        // itself.
        CThumbNailConv converter(page.get(), nullptr);
        converter.SetMaxSize(80, 60);
        std::unique_ptr<CComImage> thumbnail(converter.Execute());
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->GetType(), 6);
        const Picture ours = ReadPicture(*thumbnail);
        ASSERT_EQ(ours.width, 80);
        ASSERT_EQ(ours.height, 60);
        EXPECT_GE(Psnr(ours, BoxReduce(source, 80, 60)), 30.0);
    }
    // The thumbnail went into memory, not over the source.
    EXPECT_EQ(codec_test::ReadFile(path), before);

    CStdFile file(path.c_str());
    // With 1 the call asks for the stored thumbnail, which this file does not have; with 0, on the
    // next line, it asks for the whole page.
    EXPECT_EQ(OpenImageAsBitmap(&file, 1, nullptr, 0), nullptr);
    std::unique_ptr<CComImage> bitmap(OpenImageAsBitmap(&file, 0, nullptr, 0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetType(), 6);
    // Nothing is resampled or coded with loss on this path, so the pixels must match exactly and
    // no PSNR bound is needed.
    EXPECT_EQ(ReadPicture(*bitmap).pixels, source.pixels);
}

TEST(ThumbnailOracleTest, JpegFilesOpenAsBitmapsWholeOrAsTheirThumbnail) {
    codec_test::TempDir dir;
    const std::string path = dir.File("page.jpg");
    WritePageFile(new CJPEGImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution), path,
                  Page(200, 150, 3));
    {
        auto page = OpenFile(path, 2);
        std::unique_ptr<CComImage> thumbnail(MakeThumbnailImage(page.get(), nullptr, 0, 0));
        ASSERT_NE(thumbnail, nullptr);
    }
    CStdFile file(path.c_str());
    std::unique_ptr<CComImage> whole(OpenImageAsBitmap(&file, 0, nullptr, 0));
    ASSERT_NE(whole, nullptr);
    ImageFormat format;
    whole->GetFormat(&format);
    EXPECT_EQ(format.pixelType, 7);
    ImageRect b;
    whole->GetBounds(&b);
    EXPECT_EQ(b.right, 200);
    EXPECT_EQ(b.bottom, 150);
    // Opened on the same file object while the whole page is still open. The comparison below then
    // reads pixels from both, so neither image may depend on the file position the other leaves.
    std::unique_ptr<CComImage> small(OpenImageAsBitmap(&file, 1, nullptr, 0));
    ASSERT_NE(small, nullptr);
    small->GetBounds(&b);
    EXPECT_EQ(b.right, 80);
    EXPECT_EQ(b.bottom, 60);
    EXPECT_GE(Psnr(ReadPicture(*small), BoxReduce(ReadPicture(*whole), 80, 60)), 30.0);
}

TEST(ThumbnailOracleTest, ConvertersStoreAThumbnailOfTheirResult) {
    // A BMP page converted into a JPEG and a TIFF file, with the thumbnail strategy: the result
    // files carry an 80 x 60 thumbnail sampled from the written bands.
    codec_test::TempDir dir;
    const Picture page = Page(400, 300, 3);
    for (int type : {CComImage::kTypeJpeg, CComImage::kTypeTiff}) {
        SCOPED_TRACE(type);
        const std::string path = dir.File("converted" + std::to_string(type));
        {
            auto source = MemoryBmp(page);
            // Source, converter and result all end with this block, in reverse order of their
            // making, so the checks below open a finished file.
            CModeConv converter(source.get(), new CStdFile(path.c_str()));
            converter.SetResultType(type);
            EXPECT_EQ(converter.AddThumbnailStrategy(), 0);
            std::unique_ptr<CComImage> result(converter.Execute());
            ASSERT_NE(result, nullptr);
        }
        // Each format is first checked by an outside program, djpeg or tiffinfo, and then both go
        // through OpenThumbnailImage, so an error shared by our writer and reader would still
        // show.
        if (type == CComImage::kTypeJpeg) {
            int coding = 0;
            const Bytes data = JfxxData(codec_test::ReadFile(path), &coding);
            const Picture byDjpeg = DecodeWithDjpeg(dir, data);
            EXPECT_EQ(byDjpeg.width, 80);
            EXPECT_EQ(byDjpeg.height, 60);
        } else {
            const std::string listing = dir.File("tiffinfo.txt");
            ASSERT_EQ(codec_test::Run("tiffinfo " + path + " > " + listing + " 2>&1"), 0);
            const std::string text = codec_test::ReadText(listing);
            EXPECT_NE(text.find("Image Width: 80 Image Length: 60"), std::string::npos) << text;
            EXPECT_NE(text.find("reduced-resolution image"), std::string::npos) << text;
        }
        CStdFile file(path.c_str());
        std::unique_ptr<CComImage> thumbnail(OpenThumbnailImage(&file, 0));
        ASSERT_NE(thumbnail, nullptr);
        const Picture ours = ReadPicture(*thumbnail);
        ASSERT_EQ(ours.width, 80);
        ASSERT_EQ(ours.height, 60);
        // Sampled, not averaged: the smooth page still comes close to its box-filtered reduction.
        EXPECT_GE(Psnr(ours, BoxReduce(page, 80, 60)), 25.0);
    }
}

} // namespace
