// Exif files built byte by byte: a TIFF whose IFD0 points to an Exif directory, and a JPEG whose
// application segment carries such a TIFF structure.
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJFIFHeader.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGFaxHeader.h"
#include "compactpdf/rst/tiff/RstReadExif.h"
#include "compactpdf/rst/tiff/RstReadExifJPEGHeader.h"
#include "compactpdf/rst/tiff/RstReadExifTIFFHeader.h"
#include "compactpdf/rst/tiff/RstSRational.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tifftest::StatusLog;
using tifftest::TiffBuilder;
using Bytes = std::vector<uint8_t>;
using ExifHeader = RstPrivateHeaderPtr<RstReadExifHeader>;

/// Values of signed rationals in the file's (little-endian) order.
Bytes srational_bytes(int32_t n, int32_t d) {
    Bytes b;
    for (int32_t v : {n, d})
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return b;
}

/// IFD0 (an image of 4 x 4 grey pixels when withImage) pointing to an Exif directory with a few tags, one
/// of them newer than the reader knows; edit changes the Exif directory (index 1) before the build.
Bytes exif_tiff(bool withImage, const Bytes& pixels, const std::function<void(TiffBuilder&)>& edit = {}) {
    TiffBuilder b;
    std::size_t ifd0;
    if (withImage) {
        ifd0 = b.page(4, 4, 8, 1, 1, b.data(pixels), 16);
    } else {
        ifd0 = b.ifd();
        b.rational(ifd0, 282, 300, 1);
        b.rational(ifd0, 283, 300, 1);
        b.shorts(ifd0, 296, {2});
    }
    const std::size_t exif = b.ifd();
    const std::size_t gps = b.ifd();
    b.next(ifd0, TiffBuilder::kEnd);
    b.next(exif, TiffBuilder::kEnd);
    b.next(gps, TiffBuilder::kEnd);
    b.rational(exif, 33434, 1, 60);                    // ExposureTime 1/60 s
    b.rational(exif, 33437, 28, 10);                   // FNumber 2.8
    b.shorts(exif, 34855, {100});                      // ISOSpeedRatings
    b.raw(exif, 36864, 7, 4, {'0', '2', '3', '0'});    // ExifVersion 2.3
    b.ascii(exif, 36867, "2024:01:02 03:04:05");       // DateTimeOriginal
    b.raw(exif, 37380, 10, 1, srational_bytes(-1, 3)); // ExposureBiasValue -1/3
    b.longs(exif, 41989, {70000});                     // FocalLengthIn35mmFilm as LONG
    b.ascii(exif, 42032, "owner");                     // CameraOwnerName, Exif 2.3
    b.values(gps, 0, 1, {2, 3, 0, 0});                 // GPSVersionID
    b.field(ifd0, 34665, 4, 1, 0);
    b.field(ifd0, 34853, 4, 1, 0);
    if (edit)
        edit(b);
    b.build();
    b.field(ifd0, 34665, 4, 1, b.offset_of(exif));
    b.field(ifd0, 34853, 4, 1, b.offset_of(gps));
    return b.build();
}

/// A baseline JPEG (the tiny grey block) with an APP1 Exif segment after its JFIF segment.
Bytes exif_jpeg(const Bytes& tiff) {
    Bytes jpeg = tifftest::tiny_jpeg();
    const Bytes app1 = tifftest::exif_app1(tiff);
    // SOI, APP0 (JFIF, 18 bytes), then the Exif segment.
    jpeg.insert(jpeg.begin() + 2 + 18, app1.begin(), app1.end());
    return jpeg;
}

TEST(RstReadExifTest, TiffContainerGivesTheExifValuesAndTheImage) {
    Bytes pixels(16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 16);
    const Bytes file = exif_tiff(true, pixels);
    ByteArrayInputStorage storage(file.data(), static_cast<int32_t>(file.size()));
    StatusLog log;
    ExifHeader h(RstReadExif::private_header(&storage));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->is_tiff());
    EXPECT_EQ(h->x_dpi(), 300);
    RstReadExifTIFFHeader* t = h->exif_tiff_header();
    ASSERT_NE(t, nullptr);
    const RstExif22PrivateTags& p = t->private_tags;
    EXPECT_EQ(p.exposure_time, (RstRational{1, 60}));
    EXPECT_EQ(p.f_number, (RstRational{28, 10}));
    EXPECT_EQ(p.iso_speed_ratings, (std::vector<uint16_t>{100}));
    EXPECT_EQ(p.exif_version, (Bytes{'0', '2', '3', '0'}));
    EXPECT_EQ(p.date_time_original, "2024:01:02 03:04:05");
    EXPECT_EQ(p.exposure_bias_value, (RstSRational{-1, 3}));
    EXPECT_EQ(p.focal_length_in_35mm_film, 70000 & 0xFFFF) << "the low 16 bits of a LONG";
    EXPECT_TRUE(log.has(REC_INVALID_ATTRIBUTE)) << "a LONG where a SHORT belongs";
    // Tags not given keep their markers or take the standard's defaults.
    EXPECT_EQ(p.color_space, 1u);
    EXPECT_EQ(p.flash, 0xFFFFFFFFu);
    EXPECT_EQ(p.subject_distance, (RstRational{4294967294u, 1}));
    EXPECT_EQ(p.shutter_speed_value, RstSRational::from_double(-99999.0));
    EXPECT_EQ(p.file_source, 3u);
    EXPECT_EQ(t->gps_info.directory().entries.size(), 1u);

    RstRead* reader = RstReadExif::create(&storage, h.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(tifftest::read_all(reader), pixels);
    reader->release();
}

TEST(RstReadExifTest, JpegContainerThroughItsSecondApplicationSegment) {
    const Bytes tiff = exif_tiff(false, {}, [](TiffBuilder& b) { b.shorts(1, 40961, {65535}); });
    const Bytes file = exif_jpeg(tiff);
    ByteArrayInputStorage storage(file.data(), static_cast<int32_t>(file.size()));
    StatusLog log;
    ExifHeader h(RstReadExif::private_header(&storage));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(storage.tell(), 0) << "the JPEG probe leaves the storage where it was";
    EXPECT_FALSE(h->is_tiff());
    EXPECT_EQ(h->x_dpi(), 300);
    EXPECT_EQ(h->y_dpi(), 300);
    ASSERT_NE(h->exif_tiff_header(), nullptr);
    EXPECT_EQ(h->exif_tiff_header()->private_tags.color_space, 65535u) << "uncalibrated stays";
    EXPECT_EQ(h->header().width, 8);
    EXPECT_EQ(h->header().samples_per_pixel, 1);

    RstRead* reader = RstReadExif::create(&storage, nullptr);
    ASSERT_NE(reader, nullptr);
    const Bytes decoded = tifftest::read_all(reader);
    ASSERT_EQ(decoded.size(), 64u);
    for (uint8_t v : decoded)
        EXPECT_NEAR(v, 128, 1);
    reader->release();
}

/// An application segment: marker, length and payload.
Bytes app_segment(uint8_t marker, const Bytes& payload) {
    const std::size_t length = 2 + payload.size();
    Bytes seg = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    seg.insert(seg.end(), payload.begin(), payload.end());
    return seg;
}

/// The tiny grey JPEG with its JFIF segment (bytes 2 to 19) replaced by the given segments.
Bytes jpeg_with(const std::vector<Bytes>& segments) {
    Bytes jpeg = tifftest::tiny_jpeg();
    jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 2 + 18);
    Bytes all;
    for (const Bytes& seg : segments)
        all.insert(all.end(), seg.begin(), seg.end());
    jpeg.insert(jpeg.begin() + 2, all.begin(), all.end());
    return jpeg;
}

/// The JPEG probe over a file in memory: the storage it reads and the header it takes (null for none).
struct JpegProbe {
    explicit JpegProbe(const Bytes& file)
        : storage(file.data(), static_cast<int32_t>(file.size())),
          header(RstReadJPEG::private_header(&storage)) {}
    ByteArrayInputStorage storage;
    RstPrivateHeaderPtr<RstReadJPEGHeader> header;
};

/// Expects the header's resolution each way, rounded and exact.
void expect_resolution(const RstReadJPEGHeader& h, int x, int y, double exact_x, double exact_y) {
    EXPECT_EQ(h.x_resolution(), x);
    EXPECT_EQ(h.y_resolution(), y);
    EXPECT_DOUBLE_EQ(h.exact_x_resolution(), exact_x);
    EXPECT_DOUBLE_EQ(h.exact_y_resolution(), exact_y);
}

// The JPEG probe asks G3FAX, JFIF, Exif and the plain header in this order. An Exif block gives the
// resolution of its IFD0 and the colour type of the frame; fax and JFIF files keep their own values. A JFIF
// segment that gives no resolution (density unit 0, an aspect ratio only; a density of 0) leaves it to the
// file's Exif block, read through the Exif step; a JFIF density in inches or centimetres wins over it.
TEST(RstReadExifTest, JpegProbeTakesExifAfterFaxAndJfif) {
    const Bytes tiff = exif_tiff(false, {}); // IFD0 says 300 x 300 dpi
    Bytes exifPayload = {'E', 'x', 'i', 'f', 0, 0};
    exifPayload.insert(exifPayload.end(), tiff.begin(), tiff.end());
    const Bytes exif = app_segment(0xE1, exifPayload);
    // "G3FAX", a pad byte, version 1994, 200 dpi.
    const Bytes fax = app_segment(0xE1, {'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, 0x00, 0xC8});
    // "JFIF", version 1.01, its density unit, a density both ways, no thumbnail.
    auto jfif_of = [](uint8_t unit, uint8_t density) {
        return app_segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, unit, 0, density, 0, density, 0, 0});
    };
    const Bytes jfif = jfif_of(1, 150);         // 150 dots an inch
    const Bytes perCentimetre = jfif_of(2, 59); // 149.86 dots an inch
    const Bytes aspectOnly = jfif_of(0, 1);     // no unit: an aspect ratio of 1:1
    const Bytes noDensity = jfif_of(1, 0);      // dots an inch, but none given
    // An Exif block whose IFD0 offset points past its end is not Exif.
    Bytes brokenPayload = exifPayload;
    brokenPayload[6 + 4] = 0xF0;
    const Bytes broken = app_segment(0xE1, brokenPayload);

    enum class Kind { Exif, Fax, Jfif, Plain };
    struct Case {
        Bytes file;
        Kind kind;
        const RstColorType* type;
        int resolution;
        double exact; // the resolution unrounded
        const char* why;
    };
    const Case cases[] = {
        {jpeg_with({exif}), Kind::Exif, RstColorType::gray(), 300, 300, "Exif APP1 alone"},
        {jpeg_with({app_segment(0xE3, {'x'}), exif}), Kind::Exif, RstColorType::gray(), 300, 300,
         "Exif in the second segment, whatever its APPn"},
        {jpeg_with({fax}), Kind::Fax, RstColorType::lstar(), 200, 200, "G3FAX keeps its resolution"},
        {jpeg_with({fax, jfif}), Kind::Fax, RstColorType::lstar(), 200, 200,
         "G3FAX first wins over a later JFIF"},
        {jpeg_with({jfif}), Kind::Jfif, RstColorType::gray(), 150, 150, "JFIF keeps its density"},
        {jpeg_with({jfif, exif}), Kind::Jfif, RstColorType::gray(), 150, 150,
         "JFIF is asked before Exif, its density in inches wins"},
        {jpeg_with({perCentimetre, exif}), Kind::Jfif, RstColorType::gray(), 150, 59 * 2.54,
         "a JFIF density in centimetres wins over the Exif block's"},
        {jpeg_with({aspectOnly, exif}), Kind::Jfif, RstColorType::gray(), 300, 300,
         "JFIF without a unit: the Exif block's resolution"},
        {jpeg_with({noDensity, exif}), Kind::Jfif, RstColorType::gray(), 300, 300,
         "JFIF of density 0: the Exif block's resolution"},
        {jpeg_with({aspectOnly, broken}), Kind::Jfif, RstColorType::gray(), 0, 0,
         "JFIF without a unit over a broken Exif block: none"},
        {jpeg_with({aspectOnly}), Kind::Jfif, RstColorType::gray(), 0, 0,
         "JFIF without a unit, no Exif: none"},
        {jpeg_with({broken}), Kind::Plain, RstColorType::gray(), 0, 0,
         "a broken Exif block falls through to plain JPEG, grey as decoders read one component"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StatusLog log;
        JpegProbe probe(c.file);
        const RstPrivateHeaderPtr<RstReadJPEGHeader>& h = probe.header;
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(probe.storage.tell(), 0);
        EXPECT_EQ(dynamic_cast<RstReadExifJPEGHeader*>(h.get()) != nullptr, c.kind == Kind::Exif);
        EXPECT_EQ(dynamic_cast<RstReadJPEGFaxHeader*>(h.get()) != nullptr, c.kind == Kind::Fax);
        EXPECT_EQ(dynamic_cast<RstReadJFIFHeader*>(h.get()) != nullptr, c.kind == Kind::Jfif);
        const RstHeader& rh = h->rst_header();
        EXPECT_EQ(rh.width, 8);
        EXPECT_EQ(rh.height, 8);
        EXPECT_EQ(rh.samples_per_pixel, 1);
        EXPECT_EQ(rh.coding, RstHeader::CODING_JPEG);
        EXPECT_EQ(rh.color_type, c.type);
        expect_resolution(*h, c.resolution, c.resolution, c.exact, c.exact);
        EXPECT_FALSE(log.has(INVALID_ATTRIBUTE));
    }

    // The Exif header read through the JPEG probe decodes as the JPEG it is.
    const Bytes file = jpeg_with({exif});
    JpegProbe probe(file);
    ASSERT_NE(probe.header, nullptr);
    auto* asExif = dynamic_cast<RstReadExifJPEGHeader*>(probe.header.get());
    ASSERT_NE(asExif, nullptr);
    EXPECT_EQ(asExif->x_dpi(), 300);
    RstRead* reader = asExif->create_reader(&probe.storage);
    ASSERT_NE(reader, nullptr);
    const Bytes decoded = tifftest::read_all(reader);
    reader->release();
    ASSERT_EQ(decoded.size(), 64u);
    EXPECT_NEAR(decoded[0], 128, 1);
}

// A resolution given one way only. A JFIF density in dots with the other side 0 is still the JFIF segment's
// own: it wins over the Exif block as any JFIF density does, and the side of 0 is no resolution (the page
// chain takes such a page at its default). An Exif block consulted behind a unitless JFIF segment gives a
// resolution only when it gives both sides; a fractional one is kept unrounded both ways, for the size check
// of a page written at a whole resolution.
TEST(RstReadExifTest, JpegProbeResolutionGivenOneWay) {
    // "JFIF", version 1.01, a density unit and a density each way, no thumbnail.
    auto jfif_of = [](uint8_t unit, uint8_t x, uint8_t y) {
        return app_segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, unit, 0, x, 0, y, 0, 0});
    };
    // An Exif block whose IFD0 gives XResolution xn / xd and YResolution yn / yd in inches.
    auto exif_of = [](uint32_t xn, uint32_t xd, uint32_t yn, uint32_t yd) {
        const Bytes tiff = exif_tiff(false, {}, [&](TiffBuilder& b) {
            b.rational(0, 282, xn, xd);
            b.rational(0, 283, yn, yd);
        });
        Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
        payload.insert(payload.end(), tiff.begin(), tiff.end());
        return app_segment(0xE1, payload);
    };
    const Bytes unitless = jfif_of(0, 1, 1);
    struct Case {
        Bytes file;
        int x, y;
        double exact_x, exact_y;
        const char* why;
    };
    const Case cases[] = {
        {jpeg_with({jfif_of(1, 150, 0), exif_of(300, 1, 300, 1)}), 150, 0, 150, 0,
         "JFIF 150 x 0 dots an inch: the JFIF segment's, the Exif block not asked"},
        {jpeg_with({jfif_of(1, 0, 150), exif_of(300, 1, 300, 1)}), 0, 150, 0, 150,
         "JFIF 0 x 150: the same the other way"},
        {jpeg_with({unitless, exif_of(300, 1, 0, 1)}), 0, 0, 0, 0,
         "unitless JFIF, Exif 300 x 0: no resolution, not a page of 300 by 0 dpi"},
        {jpeg_with({unitless, exif_of(0, 1, 300, 1)}), 0, 0, 0, 0,
         "unitless JFIF, Exif 0 x 300: none either"},
        {jpeg_with({unitless, exif_of(2997, 10, 2997, 10)}), 300, 300, 299.7, 299.7,
         "unitless JFIF, Exif 299.7 both ways: rounded 300, unrounded each way"},
        {jpeg_with({unitless, exif_of(2997, 10, 3001, 10)}), 300, 300, 299.7, 300.1,
         "unitless JFIF, Exif 299.7 x 300.1: each side its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StatusLog log;
        JpegProbe probe(c.file);
        ASSERT_NE(probe.header, nullptr);
        EXPECT_NE(dynamic_cast<RstReadJFIFHeader*>(probe.header.get()), nullptr);
        expect_resolution(*probe.header, c.x, c.y, c.exact_x, c.exact_y);
    }
}

TEST(RstReadExifTest, SignedRationalFromDouble) {
    struct Row {
        double x;
        RstSRational r;
    };
    for (const Row& r : {Row{-2.5, {-5, 2}}, Row{0.75, {3, 4}}, Row{-99999.0, {-99999, 1}}, Row{0.0, {0, 1}},
                         Row{5.5, {11, 2}}}) {
        EXPECT_EQ(RstSRational::from_double(r.x), r.r) << r.x;
    }
}

/// IFD0 alone, as a writer that only turns a picture leaves it: Orientation and the resolution, no Exif
/// directory.
Bytes orientation_only_tiff(uint32_t orientation) {
    TiffBuilder b;
    const std::size_t ifd0 = b.ifd();
    b.shorts(ifd0, 274, {orientation});
    b.rational(ifd0, 282, 300, 1);
    b.rational(ifd0, 283, 300, 1);
    b.shorts(ifd0, 296, {2});
    b.next(ifd0, TiffBuilder::kEnd);
    return b.build();
}

// Files that are not Exif, or whose Exif block is damaged, are refused without a report and without
// reading past their bytes. A JPEG file's Exif block without an Exif directory makes no Exif file either,
// but its IFD0, where the Orientation is, is read whatever else the block has.
TEST(RstReadExifTest, NotExifAndDamagedBlocks) {
    const Bytes pixels(16, 7);
    TiffBuilder plain;
    plain.page(4, 4, 8, 1, 1, plain.data(pixels), 16);
    Bytes outside = exif_tiff(false, {});
    outside[4] = 0xF0; // IFD0 offset beyond the block
    outside[5] = 0xFF;
    const Bytes whole = exif_tiff(false, {});
    struct Row {
        const char* why;
        Bytes file;
        int32_t reported;     // the failure the TIFF probe reports, 1 for none
        uint32_t orientation; // that the JPEG file's Exif block gives; 0: it has none to read
    };
    const std::vector<Row> rows = {
        {"a plain TIFF without an Exif directory", plain.build(), 1, 0},
        {"a TIFF file of IFD0 with an Orientation, no Exif directory", orientation_only_tiff(6), 1, 0},
        {"a JPEG without an Exif segment", tifftest::tiny_jpeg(), 1, 0},
        {"an Exif block whose IFD0 lies outside it", exif_jpeg(outside), 1, 0},
        {"an Exif segment of 6 bytes, no TIFF structure", exif_jpeg(Bytes{}), 1, 0},
        {"an Exif segment holding a truncated TIFF structure",
         exif_jpeg(Bytes(whole.begin(), whole.begin() + 30)), 1, 0},
        {"a TIFF file cut inside IFD0", Bytes(whole.begin(), whole.begin() + 12), INVALID_DATA, 0},
        {"not an image at all", Bytes{'P', '4', '\n'}, 1, 0},
        {"an Exif block of IFD0 alone, Orientation 6 read", exif_jpeg(orientation_only_tiff(6)), 1, 6},
        {"an Exif block of IFD0 alone, Orientation 7 read", exif_jpeg(orientation_only_tiff(7)), 1, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ByteArrayInputStorage storage(r.file.data(), static_cast<int32_t>(r.file.size()));
        StatusLog log;
        EXPECT_EQ(RstReadExif::private_header(&storage), nullptr);
        for (const auto& report : log.all()) {
            if (report.status <= 0) {
                EXPECT_EQ(report.status, r.reported) << report.text;
            }
        }
        if (r.reported != 1) {
            EXPECT_TRUE(log.has(r.reported, "RstReadExifTIFF::private_header()"));
        }
        log.clear();
        storage.seek(0);
        EXPECT_EQ(RstReadExif::create(&storage, nullptr), nullptr);
        EXPECT_TRUE(log.has(UNKNOWN_FORMAT, "RstReadExif::create()"));
        storage.seek(0);
        RstReadExifJPEGHeader block(&storage);
        EXPECT_EQ(storage.tell(), 0);
        EXPECT_EQ(block.status() > 0, r.orientation != 0);
        if (r.orientation != 0) {
            const RstReadExifTIFFHeader* ifd0 = block.exif_tiff_header();
            ASSERT_NE(ifd0, nullptr);
            EXPECT_EQ(ifd0->orientation, r.orientation);
            EXPECT_EQ(ifd0->exif_ifd_offset, 0u);
        }
    }
    StatusLog log;
    EXPECT_EQ(RstReadExif::private_header(nullptr), nullptr);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstReadExif::private_header"));
}

} // namespace
