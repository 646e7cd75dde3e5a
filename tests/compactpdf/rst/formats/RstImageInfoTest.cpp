/*
 * Checks the format probe RstImageInfo and the reader factory RstReadRaster against small TIFF,
 * JPEG and PDF inputs built by the tests. A test turns the built bytes into an input storage, asks
 * the probe for format, size, resolution or page count, and in several cases opens a reader on the
 * same storage and compares the decoded samples. Pages are numbered from 1. Reports are collected
 * by a StatusLog declared before the calls whose reports matter; constructed with true, it is used
 * where a report has to leave the call as a thrown RstStatus. Probe results are held in
 * unique_ptr, while readers are released by hand once their lines are read.
 */
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/formats/RstImageInfo.h"
#include "compactpdf/rst/formats/RstReadRaster.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"
#include "tests/compactpdf/rst/formats/ExifTestSupport.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using tifftest::StatusLog;
using tifftest::TiffBuilder;
using tifftest::tiny_jpeg;

// Three grey 8-bit pages of height 4 that differ in width and resolution, so a test can tell which
// page it was given: page 1 is 4 wide at 200, page 2 is 5 wide at 300, page 3 is 6 wide at 400.
// The tests below rely on these numbers.
std::vector<uint8_t> three_page_tiff() {
    TiffBuilder b(true);
    // One block of 64 bytes serves as the strip of all three pages; the largest page needs 24 of
    // them.
    const uint32_t off = b.data(std::vector<uint8_t>(64, 7));
    for (uint32_t i = 0; i < 3; ++i) {
        // The last argument is the strip's byte count, width x height: 4 x 4 = 16, 5 x 4 = 20, 6 x
        // 4 = 24. It has to grow with the width in step.
        const std::size_t p = b.page(4 + i, 4, 8, 1, 1, off, 16 + 4 * i);
        // Tag 282 is XResolution, stored as the fraction (200 + 100 x i) / 1.
        b.rational(p, 282, 200 + 100 * i, 1);
    }
    return b.build();
}

TEST(RstImageInfoTest, TiffPagesAndPageCount) {
    const std::vector<uint8_t> bytes = three_page_tiff();
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    // A start other than 0 makes the later tell() checks meaningful: a probe that merely rewound
    // the storage would leave 0, not 5.
    storage.seek(5);
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, 3));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format.code(), RstImageFormat::TIFF);
    EXPECT_EQ(info->width, 6);
    EXPECT_EQ(info->x_resolution, 400);
    EXPECT_EQ(storage.tell(), 5) << "the position is kept";
    // The count covers the whole file, although the info was made for page 3; it is asked after
    // the position check, which therefore speaks for create() alone.
    EXPECT_EQ(info->page_count(), 3);

    // Page 4 and page 0 both give null but differ in the report: a page past the end is silent, a
    // number below 1 is a wrong parameter. The emptiness check must stay before the call with 0,
    // which fills the log.
    StatusLog log;
    EXPECT_EQ(RstImageInfo::create(&storage, 4), nullptr);
    EXPECT_TRUE(log.all().empty()) << "a page past the end is no format, silently";
    EXPECT_EQ(storage.tell(), 5);
    EXPECT_EQ(RstImageInfo::create(&storage, 0), nullptr);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstImageInfo::create()"));
}

// The signature alone: a TIFF or PDF header is recognised however little follows it (no page at all, a
// directory naming a compression without coding), a cut or near-miss header is not, and the position stays.
TEST(RstImageInfoTest, HasSignatureReadsOnlyTheHeader) {
    struct Case {
        const char* what;
        std::string bytes;
        bool tiff, pdf;
    };
    // The directory is otherwise a normal 4 x 4 grey page, so the compression tag is the one thing
    // that could make a probe of the page refuse it; the signature check must still say yes.
    const std::string unknownCompression = [] {
        TiffBuilder b(true);
        const uint32_t off = b.data(std::vector<uint8_t>(64, 7));
        const std::size_t p = b.page(4, 4, 8, 1, 1, off, 16);
        b.shorts(p, 259, {32946}); // Deflate: no coding for it
        const std::vector<uint8_t> v = b.build();
        return std::string(v.begin(), v.end());
    }();
    // Headers with a zero byte are given with an explicit length, since a plain literal would end
    // at the zero: "II*\0" would become three bytes and turn into the cut-header case. The version
    // is the 16-bit number after the byte order mark: '*' is 42, '+' is 43.
    const Case cases[] = {
        {"little-endian TIFF header alone", std::string("II*\0", 4), true, false},
        {"big-endian TIFF header alone", std::string("MM\0*", 4), true, false},
        {"a TIFF whose page has a compression without coding", unknownCompression, true, false},
        {"TIFF version 43 (BigTIFF)", std::string("II+\0\x10\0\0\0", 8), false, false},
        {"mixed byte order", std::string("IM*\0", 4), false, false},
        {"a TIFF header cut to three bytes", std::string("II*", 3), false, false},
        {"PDF header without a document", "%PDF-", false, true},
        {"PDF header with a version", "%PDF-1.7\n", false, true},
        {"PDF header cut before the dash", "%PDF", false, false},
        {"another byte where the dash belongs", "%PDFx1.4\n", false, false},
        {"PDF header in lower case", "%pdf-1.4", false, false},
        {"empty", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteArrayInputStorage storage(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                      static_cast<int32_t>(c.bytes.size()));
        // Starting in the middle shows that the check looks at the beginning of the storage and
        // not at the current position. For "%PDF-1.7\n", 9 bytes long, the start is 4; for the
        // empty input it is 0.
        storage.seek(static_cast<int32_t>(c.bytes.size() / 2));
        EXPECT_EQ(RstImageInfo::has_signature(&storage, RstImageFormat::TIFF), c.tiff);
        EXPECT_EQ(RstImageInfo::has_signature(&storage, RstImageFormat::PDF), c.pdf);
        EXPECT_FALSE(RstImageInfo::has_signature(&storage, RstImageFormat::JPEG)) << "only the paged formats";
        EXPECT_EQ(storage.tell(), static_cast<int32_t>(c.bytes.size() / 2)) << "the position is kept";
    }
    // A null storage answers false instead of being dereferenced.
    EXPECT_FALSE(RstImageInfo::has_signature(nullptr, RstImageFormat::TIFF));
}

// A JPEG counts as a document of one page, so the same storage that gives an image for page 1
// gives null for page 2.
TEST(RstImageInfoTest, JpegIsFoundForTheFirstPageOnly) {
    const std::vector<uint8_t> bytes = tiny_jpeg();
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, 1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format.code(), RstImageFormat::JPEG);
    EXPECT_EQ(info->width, 8);
    EXPECT_EQ(info->page_count(), 1);
    EXPECT_EQ(RstImageInfo::create(&storage, 2), nullptr);
}

// Pages whose directory the probe accepts but whose conversion to a raster description reports. Under the
// default observer the report throws out of create(); the probe's header must not stay behind (the sanitizer
// build finds it as a leak).
TEST(RstImageInfoTest, TiffPageThatCannotBeDescribedThrowsWithoutLeaking) {
    // One tag and the value that spoils it, with the status that create() is expected to raise for
    // it.
    struct Case {
        const char* what;
        uint16_t tag;
        std::vector<uint32_t> value;
        int32_t status;
    };
    const Case cases[] = {
        {"unknown photometric interpretation", 262, {7}, UNKNOWN_CSPACE},
        {"unknown compression", 259, {99}, UNKNOWN_COMPRESS},
        {"samples of different depths", 258, {8, 4, 8}, UNKNOWN_DEPTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder b;
        const uint32_t off = b.data(std::vector<uint8_t>(48, 7));
        // A sound RGB page to start from: 4 x 4 pixels of 3 samples make the 48 bytes of the
        // strip. Only the case's own tag is then set to a bad value, so the expected status can
        // have no other cause.
        const std::size_t p = b.page(4, 4, 8, 3, 2, off, 48);
        b.shorts(p, c.tag, c.value);
        const std::vector<uint8_t> bytes = b.build();
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        // The log is made to throw here, so the report leaves create() as an RstStatus. Returning
        // normally, even with null, reaches ADD_FAILURE and fails the case.
        StatusLog log(true);
        try {
            std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, 1));
            ADD_FAILURE() << "no report thrown";
        } catch (const RstStatus& s) {
            EXPECT_EQ(s.status(), c.status);
        }
        // The report must have passed through the log as well as being thrown.
        EXPECT_TRUE(log.has(c.status));
    }
}

// An Exif JPEG without a JFIF segment is Exif (format 9) with the resolution of its IFD0; the plain JPEG
// probe, which would give no resolution, is asked last. With a JFIF segment it stays JFIF.
TEST(RstImageInfoTest, ExifOnlyJpegIsExifWithItsResolution) {
    const std::vector<uint8_t> exif = exiftest::exif_only_jpeg(300);
    ByteArrayInputStorage storage(exif.data(), static_cast<int32_t>(exif.size()));
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, 1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format.code(), RstImageFormat::EXIF);
    EXPECT_EQ(info->x_resolution, 300);
    EXPECT_EQ(info->y_resolution, 300);
    EXPECT_EQ(info->width, 8);
    EXPECT_EQ(info->page_count(), 1);

    // The reader factory opens it through the JPEG probe, which knows Exif too.
    RstRead* reader = RstReadRaster::create(&storage, 1);
    ASSERT_NE(reader, nullptr);
    int lines = 0;
    const std::vector<uint8_t> pixels = tifftest::read_all(reader, &lines);
    EXPECT_EQ(lines, 8);
    reader->release();

    const std::vector<uint8_t> jfif = tiny_jpeg();
    ByteArrayInputStorage jfifStorage(jfif.data(), static_cast<int32_t>(jfif.size()));
    std::unique_ptr<RstImageInfo> plain(RstImageInfo::create(&jfifStorage, 1));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->format.code(), RstImageFormat::JPEG);
    EXPECT_EQ(plain->x_resolution, 72) << "the JFIF density";
}

// The reader factory opens a PDF that the format probe accepts, on any of its pages.
TEST(RstReadRasterTest, OpensPdfPagesTheProbeAccepts) {
    const int w = 24, h = 10;
    MemoryOutputStorage out(8192);
    RstWritePDFManager* manager = RstWritePDFManager::create(&out, nullptr, false);
    ASSERT_NE(manager, nullptr);
    // Both writers append to the same manager, one page each in a flat shade, so the shade read
    // back later identifies the page. Each writer is driven until write() answers false and is
    // released before the next one starts.
    for (uint8_t shade : {40, 200}) {
        const RstWritePDFOption option(0, 200, false, 75, 0, 0);
        RstWritePDF* writer =
            RstWritePDF::create(pdftest::raw_reader(pdftest::make_header(w, h, 8, 1, RstColorType::gray()),
                                                    std::vector<uint8_t>(static_cast<size_t>(w * h), shade)),
                                manager, &option);
        ASSERT_NE(writer, nullptr);
        while (writer->write()) {
        }
        writer->release();
    }
    // The output is taken only after the manager is destroyed, when it can no longer add to the
    // document.
    manager->destroy();
    const std::string path = pdftest::temp_path("sniff-two-pages.pdf");
    pdftest::write_file(path, pdftest::text_of(out));
    FileInputStorage storage(path);
    const uint8_t shades[] = {40, 200};
    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, page));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->format.code(), RstImageFormat::PDF);
        RstRead* reader = RstReadRaster::create(&storage, page);
        ASSERT_NE(reader, nullptr) << "the factory refuses no PDF the probe accepts";
        int lines = 0;
        const std::vector<uint8_t> got = tifftest::read_all(reader, &lines);
        EXPECT_EQ(lines, h);
        // The comparison is exact: 24 x 10 = 240 samples of the page's shade, with no tolerance
        // for a lossy coding. Pages count from 1 and the array from 0, hence page - 1.
        EXPECT_EQ(got, std::vector<uint8_t>(static_cast<size_t>(w * h), shades[page - 1]));
        reader->release();
    }
}

TEST(RstReadRasterTest, ReadsTiffAndJpegAndRefusesOthers) {
    const std::vector<uint8_t> tiff = three_page_tiff();
    ByteArrayInputStorage tiffStorage(tiff.data(), static_cast<int32_t>(tiff.size()));
    RstRead* page2 = RstReadRaster::create(&tiffStorage, 2);
    ASSERT_NE(page2, nullptr);
    EXPECT_EQ(RstHeader(page2).width, 5);
    // Page 2 is 5 x 4 pixels, which gives the 20 samples of 7.
    EXPECT_EQ(tifftest::read_all(page2), std::vector<uint8_t>(20, 7));
    page2->release();

    const std::vector<uint8_t> jpeg = tiny_jpeg();
    ByteArrayInputStorage jpegStorage(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    RstRead* j = RstReadRaster::create(&jpegStorage, 1);
    ASSERT_NE(j, nullptr);
    int lines = 0;
    tifftest::read_all(j, &lines);
    EXPECT_EQ(lines, 8);
    j->release();

    // The log starts after the good reads, so the report found below belongs to the junk input.
    // Unlike the probe asked for a page past the end, the factory reports when it finds no format.
    StatusLog log;
    const std::vector<uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    ByteArrayInputStorage junkStorage(junk.data(), static_cast<int32_t>(junk.size()));
    EXPECT_EQ(RstReadRaster::create(&junkStorage, 1), nullptr);
    EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadRaster::create()"));
}

// The TIFF road delivers ITU Lab pages in the default T.42 range: a page whose Decode tag states the
// CIELAB-like range L 0..100, a* and b* -128..127 is re-encoded, a page without one passes unchanged.
TEST(RstReadRasterTest, ItuLabPagesAreBroughtToTheDefaultRange) {
    // Two pixels: (L 50%, a* 0, b* 0) and (L 50%, a* +34, b* +40) in the file's range.
    const std::vector<uint8_t> pixels = {128, 128, 128, 128, 162, 168};
    // Builds the same ITU Lab page (photometric 10) with or without the Decode tag, so the two
    // cases differ in nothing else. The strip is 2 pixels x 3 samples = 6 bytes.
    auto page = [&](bool withDecode) {
        TiffBuilder b;
        const std::size_t p = b.page(2, 1, 8, 3, 10, b.data(pixels), 6);
        if (withDecode) {
            // Six signed fractions as numerator and denominator pairs, a minimum and a maximum for
            // each of L, a* and b*. With -128..127 spread over 0..255 a step is one unit, so byte
            // 162 means 162 - 128 = 34.
            const int32_t decode[] = {0, 1, 100, 1, -128, 1, 127, 1, -128, 1, 127, 1};
            std::vector<uint32_t> v;
            // The builder takes unsigned words; the cast keeps the bit pattern, so -128 is stored
            // as 0xFFFFFF80 and reads back as -128 under the signed type 10.
            for (int32_t x : decode)
                v.push_back(static_cast<uint32_t>(x));
            b.values(p, 433, 10, v, 6);
        }
        return b.build();
    };
    struct Case {
        bool withDecode;
        std::vector<uint8_t> expect;
        const char* why;
    };
    const Case cases[] = {
        // a* 34 -> 34 x 255 / 170 + 128 = 179; b* 40 -> 40 x 255 / 200 + 96 = 147; a* = b* = 0 -> 128, 96.
        {true, {128, 128, 96, 128, 179, 147}, "Decode range re-encoded"},
        {false, pixels, "no Decode tag: the default range already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<uint8_t> bytes = page(c.withDecode);
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstRead* reader = RstReadRaster::create(&storage, 1);
        ASSERT_NE(reader, nullptr);
        const RstHeader h(reader);
        EXPECT_EQ(h.samples_per_pixel, 3);
        const std::vector<uint8_t> got = tifftest::read_all(reader);
        reader->release();
        // The sizes must match before the loop, which indexes the expected samples by the position
        // in the result.
        ASSERT_EQ(got.size(), c.expect.size());
        // A difference of 1 is allowed for rounding in the re-encoding. It cannot hide a missing
        // conversion, which would leave b* at 128 where 96 is expected.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expect[i], 1) << "sample " << i;
    }
}

} // namespace
