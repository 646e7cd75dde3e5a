/*
 * Checks the TIFF tag list in both directions: directories read into CTopTIFFTag, and lists built
 * in memory and written out. For reading, BigEndianTiff lays out a directory byte by byte and
 * FileOf puts it into a memory file. For writing, tags are appended by hand or made by BuildIfd,
 * WriteIfd stores them, and the little-endian helpers of codec_test read the bytes back. Linking
 * pages needs an order: the first directory is written, its successor's offset is set, and only
 * then can WriteNextLink patch the field in the file.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/codecs/CTIFFValueTags.h"
#include "scandesk/codecs/CTopTIFFTag.h"
#include "scandesk/codecs/TiffTagFactory.h"
#include "tests/scandesk/codecs/TiffTestSupport.h"

namespace {

using namespace codec_test;

// Big-endian TIFF directory builder: entries with inline or out-of-line values.
class BigEndianTiff {
public:
    BigEndianTiff() { bytes_ = {'M', 'M', 0, 42, 0, 0, 0, 8}; }
    // The field must be exactly 4 bytes, since Build copies it as it stands and a shorter one
    // would shift the entries behind it. Values shorter than 4 bytes are left-justified: the SHORT
    // 258 is 01 02 00 00.
    void Entry(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> field) {
        entries_.push_back({tag, type, count, field});
    }
    Bytes Build(uint32_t next = 0) {
        Bytes b = bytes_;
        Put16(b, static_cast<uint16_t>(entries_.size()));
        for (const auto& e : entries_) {
            Put16(b, e.tag);
            Put16(b, e.type);
            Put32(b, e.count);
            b.insert(b.end(), e.field.begin(), e.field.end());
        }
        Put32(b, next);
        b.insert(b.end(), data_.begin(), data_.end());
        return b;
    }
    // Offset the data will have once the directory of `entries` is laid out.
    uint32_t DataOffset(size_t entries) const {
        // Takes the final number of entries, not the number added so far, and must be called
        // before the Data call it points at. With 7 entries the first value lies at 8 + 2 + 84 + 4
        // = 98, and after 8 bytes of data the next at 106.
        return static_cast<uint32_t>(8 + 2 + 12 * entries + 4 + data_.size());
    }
    void Data(const Bytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
    static std::vector<uint8_t> Be32(uint32_t v) {
        return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v)};
    }

private:
    struct E {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> field;
    };
    static void Put16(Bytes& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    static void Put32(Bytes& b, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(v >> s));
    }
    Bytes bytes_;
    Bytes data_;
    std::vector<E> entries_;
};

// A memory file at its start that can be positioned: one that holds no block yet refuses
// seeks, so it holds one byte that the header overwrites.
std::unique_ptr<CMemoryFile> EmptyFile() {
    auto file = std::make_unique<CMemoryFile>();
    file->OpenAlways(3);
    const uint8_t zero = 0;
    file->Write(&zero, 1);
    file->SetPosition(0, 1);
    return file;
}

// Holds the given bytes and is put back to its start, because writing leaves the position at the
// end.
std::unique_ptr<CMemoryFile> FileOf(const Bytes& bytes) {
    auto file = std::make_unique<CMemoryFile>();
    file->OpenAlways(3);
    file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file->SetPosition(0, 1);
    return file;
}

TEST(TiffTagModelTest, ReadsABigEndianDirectoryAndSkipsWhatItCannotTake) {
    BigEndianTiff tiff;
    // Must equal the number of Entry calls below, or the out-of-line offsets point to the wrong
    // bytes.
    const size_t entries = 7;
    tiff.Entry(256, 3, 1, {0x01, 0x02, 0, 0}); // SHORT 258 read as ImageWidth
    tiff.Entry(258, 3, 2, {0, 8, 0, 16});      // two SHORTs inline
    tiff.Entry(282, 5, 1, BigEndianTiff::Be32(tiff.DataOffset(entries)));
    tiff.Data({0, 0, 0, 150, 0, 0, 0, 2}); // 150 / 2
    tiff.Entry(283, 5, 1, BigEndianTiff::Be32(tiff.DataOffset(entries)));
    tiff.Data({0, 0, 0, 150, 0, 0, 0, 0}); // denominator 0
    tiff.Entry(300, 7, 4, {1, 2, 3, 4});   // UNDEFINED: skipped
    tiff.Entry(270, 2, 6, BigEndianTiff::Be32(tiff.DataOffset(entries)));
    tiff.Data({'h', 'e', 'l', 'l', 'o', 0});
    tiff.Entry(273, 4, 1000000, BigEndianTiff::Be32(20)); // values far past the file: skipped
    const Bytes bytes = tiff.Build(0x1234);
    auto file = FileOf(bytes);

    CTopTIFFTag root;
    root.ReadIfd(*file, 0, true);
    // Seven entries less two: tag 300 for its type and tag 273 for values that would run past the
    // file. A skipped entry does not stop the ones after it, and the next-directory field is still
    // read.
    EXPECT_EQ(root.Count(), 5);
    EXPECT_EQ(root.GetLong(256, 1), 0x0102);
    EXPECT_EQ(root.GetLong(258, 1), 8);
    EXPECT_EQ(root.GetLong(258, 2), 16);
    EXPECT_DOUBLE_EQ(root.GetFloat(282, 1), 75.0);
    EXPECT_DOUBLE_EQ(root.GetFloat(283, 1), 0.0) << "denominator 0 reads as 0";
    EXPECT_EQ(root.Find(300), nullptr);
    EXPECT_EQ(root.Find(273), nullptr);
    char text[8] = {};
    EXPECT_EQ(root.GetBytes(270, text), 1);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(root.m_nextIfd, 0x1234u);
    // The place of the next-directory field in the file, 8 + 2 + 84 = 94, is kept as well as its
    // value, so that a later page can be linked there.
    EXPECT_EQ(root.m_nextLinkPosition, 8u + 2 + 12 * entries);
    // A missing tag is answered by a return value and not by an exception: -1 from the getters of
    // numbers, 0 from SetLong and GetBytes.
    EXPECT_EQ(root.GetLong(999, 1), -1);
    EXPECT_DOUBLE_EQ(root.GetFloat(999, 1), -1.0);
    EXPECT_EQ(root.SetLong(999, 1, 5), 0);
    EXPECT_EQ(root.GetBytes(999, text), 0);
}

TEST(TiffTagModelTest, MalformedHeadersAndDirectories) {
    struct Case {
        const char* reason;
        Bytes bytes;
    };
    BigEndianTiff far;
    Bytes farBytes = far.Build();
    // Byte 7 is the low byte of the big-endian directory offset, so the offset becomes 200 in a
    // file of 14 bytes.
    farBytes[7] = 200; // first IFD offset beyond the file
    BigEndianTiff many;
    many.Entry(256, 3, 1, {0, 1, 0, 0});
    Bytes manyBytes = many.Build();
    // Byte 8 is the high byte of the entry count: 00 01 becomes FF 01, which is 65281.
    manyBytes[8] = 0xFF; // 65281 entries declared in a 26-byte file
    const Case cases[] = {
        {"mark neither II nor MM", {'I', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}},
        {"file shorter than a header", {'I', 'I', 42}},
        {"directory offset past the end", farBytes},
        {"entry count larger than the file holds", manyBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        auto file = FileOf(c.bytes);
        CTopTIFFTag root;
        try {
            root.ReadIfd(*file, 0, true);
            ADD_FAILURE() << "accepted";
        } catch (unsigned long code) {
            EXPECT_EQ(code, ComError_Code(-3509));
        }
        // A refused directory must leave the list empty, with no entries half read.
        EXPECT_EQ(root.Count(), 0);
    }
}

TEST(TiffTagModelTest, ValueFieldsAsWritten) {
    CTopTIFFTag root;
    root.Append(MakeTIFFTag(259, 1, 5));          // SHORT count 1
    root.Append(MakeTIFFTag(258, 2, 8));          // SHORT count 2
    root.Append(MakeFloatTIFFTag(282, 72.0));     // 72000 / 1000
    // 0.0005 * 1000 is 0.5, and the numerator is stored as 0, not rounded up to 1.
    root.Append(MakeFloatTIFFTag(283, 0.0005));   // 0 / 1000
    root.Append(MakeASCIITIFFTag(270, "abc", 0)); // count 4 with its 0
    auto out = EmptyFile();
    CMemoryFile& file = *out;
    root.WriteIfd(file, false, 0);
    const Bytes bytes = Contents(file);
    ASSERT_GE(bytes.size(), 8u + 2 + 5 * 12 + 4 + 16);
    EXPECT_EQ(U32(bytes, 4), 8u);
    const Ifd ifd = ReadIfd(bytes, 8);
    // WriteIfd keeps the order in which the tags were appended: 259 stays in front of 258. Sorting
    // is up to whoever builds the list, as BuildIfd does below.
    EXPECT_EQ(ifd.order, (std::vector<uint16_t>{259, 258, 282, 283, 270}));
    EXPECT_EQ(U16(bytes, ifd.entries.at(259).fieldPosition), 5);
    EXPECT_EQ(U16(bytes, ifd.entries.at(259).fieldPosition + 2), 0) << "16 zero bits after a single SHORT";
    EXPECT_EQ(ifd.entries.at(258).field, 8u | (8u << 16));
    EXPECT_EQ(ifd.entries.at(282).field, 8u + 2 + 5 * 12 + 4) << "data area follows the next-IFD field";
    EXPECT_EQ(Values(bytes, ifd.entries.at(282)), (std::vector<uint32_t>{72000, 1000}));
    EXPECT_EQ(Values(bytes, ifd.entries.at(283)), (std::vector<uint32_t>{0, 1000}));
    EXPECT_EQ(ifd.entries.at(270).count, 4u);
    EXPECT_EQ(ifd.entries.at(270).field, 0x00636261u) << "4 bytes fit inline";
    EXPECT_EQ(ifd.next, 0u);

    // An entry whose tag has no default type and whose class has none cannot be written.
    CTopTIFFTag bad;
    bad.Append(MakeTIFFTag(40000, 1, 1));
    EXPECT_THROW(bad.WriteIfd(*EmptyFile(), false, 0), unsigned long);
}

TEST(TiffTagModelTest, BuildIfdOrdersOptionalEntriesAndPlacesStrips) {
    // The test owns the palette and frees it at the end, after the list has been built and
    // written.
    PaletteRecord* palette = Palette_Create(2);
    Palette_Entry(palette, 1)[0] = 0xFF;
    Palette_Entry(palette, 1)[2] = 0x10;
    TiffPageDesc desc(10, 7, 3, 8);
    desc.rowsPerStrip = 3;
    desc.colorMap = palette;
    desc.description = "page";
    desc.compression = 6;
    desc.imageId = "id";
    desc.opiProxy = 1;
    desc.extraTag = 305;
    desc.extraText = "scan";
    std::unique_ptr<CTopTIFFTag> root(BuildIfd(desc));
    std::vector<uint16_t> order;
    // The root is only the head of the list and carries no entry of the page, so the walk starts
    // at its m_next.
    for (CTIFFTag* e = root->m_next; e != nullptr; e = e->m_next)
        order.push_back(e->m_tag);
    EXPECT_EQ(order, (std::vector<uint16_t>{254, 256, 257, 258, 259, 262, 270, 273, 274, 277, 278,
                                            279, 282, 283, 284, 296, 305, 320, 351, 512, 531, 32781}));
    // 7 rows at 3 a strip need 3 strips, the last with a single row.
    EXPECT_EQ(root->Find(273)->m_count, 3u);
    EXPECT_EQ(root->GetLong(273, 2), 30) << "B = samples x rows x width";
    // The colour map holds the reds, then the greens, then the blues, counted from 1. With two
    // palette entries value 2 is the red and value 6 the blue of entry 1; the 8-bit values move to
    // the high byte.
    EXPECT_EQ(root->GetLong(320, 2), 0xFF00) << "red of entry 1";
    EXPECT_EQ(root->GetLong(320, 6), 0x1000) << "blue of entry 1";

    auto out = EmptyFile();
    CMemoryFile& file = *out;
    root->WriteIfd(file, true, 0);
    const Bytes bytes = Contents(file);
    const Ifd ifd = ReadIfd(bytes, 8);
    const auto offsets = Values(bytes, ifd.entries.at(273));
    ASSERT_EQ(offsets.size(), 3u);
    // In memory the second offset is 30; in the file it is offsets[0] + 30. Writing therefore
    // moves the offsets to where the directory's data ends, which is known only once the data has
    // been laid out.
    EXPECT_EQ(offsets[0], root->m_dataEnd) << "strips begin behind the directory's data";
    EXPECT_EQ(offsets[1], offsets[0] + 30);
    EXPECT_GE(bytes.size(), offsets[2]);
    ComMem_Free(palette);
}

TEST(TiffTagModelTest, ReadHeaderAndNextLink) {
    auto out = EmptyFile();
    CMemoryFile& file = *out;
    CTopTIFFTag first;
    first.Append(MakeTIFFTag(256, 1, 1));
    first.WriteIfd(file, false, 0);
    CTopTIFFTag second;
    second.Append(MakeTIFFTag(256, 1, 2));
    const uint32_t next = static_cast<uint32_t>(Contents(file).size()); // directly behind page 1
    ASSERT_EQ(next, 26u);
    second.WriteIfd(file, false, next);
    // The first directory is already in the file, so setting the link changes memory only;
    // WriteNextLink puts it into the field whose position WriteIfd remembered. A list that was
    // neither written nor read has no such position.
    first.SetNextIfd(next);
    EXPECT_EQ(first.WriteNextLink(file), 1);
    CTopTIFFTag fresh;
    EXPECT_EQ(fresh.WriteNextLink(file), 0) << "no field position known";

    CTopTIFFTag reader;
    EXPECT_EQ(reader.ReadHeader(file, 0), next);
    EXPECT_EQ(reader.ReadHeader(file, next), 0u);
    EXPECT_FALSE(file.IsBuffered()) << "the buffer it gave is taken back";
    CTopTIFFTag page2;
    page2.ReadIfd(file, next, false);
    EXPECT_EQ(page2.GetLong(256, 1), 2);
}

TEST(TiffTagModelTest, DumpFormats) {
    CLongValueTIFFTag longs(273);
    longs.SetCount(12);
    for (uint32_t i = 1; i <= 12; ++i)
        longs.SetLong(i, static_cast<int32_t>(i));
    testing::internal::CaptureStdout();
    longs.Dump();
    // The first line breaks after six values and later ones after five, so twelve values take
    // three lines. The spacing is part of the expected text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Tag=273(count=12) value=1 2  3  4  5  6 \n 7  8  9  10  11 \n 12 \n");
    CASCIIValueTIFFTag text(270);
    // With length 0 the text is taken up to its end and counted with its zero byte, hence count=3
    // for "Hi".
    text.SetBytes("Hi", 0);
    CBinaryValueTIFFTag bytes(40001);
    const uint8_t raw[2] = {0x80, 0x01};
    bytes.SetBytes(raw, 2);
    testing::internal::CaptureStdout();
    text.Dump();
    bytes.Dump();
    // The text dump prints just the first character. The byte 0x80 comes out as ffffff80 because
    // it is widened as a signed value before being printed in hex.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Tag=270(count=3) ASCII=H\nTag=40001(count=2) value=ffffff80 1 \n");
    EXPECT_EQ(bytes.m_type, 1);
    EXPECT_EQ(text.m_type, 2);
}

} // namespace
