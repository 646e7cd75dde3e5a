// Saves of whole pages through the writers' own output files: an A4 colour page at 300 dpi reaches
// the disk in a few hundred write() calls whatever the format (no call per ASCII85 group or per
// JPEG byte), and a disk that fills up in the middle of a save or at its last bytes fails the save
// (and the coders that see the failed writes stay within their state).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/codecs/CASCII85Encoder.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CImgToFile.h"
#include "scandesk/codecs/CImgToPDF.h"
#include "scandesk/codecs/CImgToTIFF2.h"
#include "scandesk/codecs/CJpegOption.h"
#include "scandesk/codecs/CPdfOption.h"
#include "scandesk/codecs/CTiffOption.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

// A namespace of its own: the unity build puts this file next to others with a Page of their own.
namespace save_writes_test {

using namespace codec_test;

// write() system calls made so far by the calling thread (Linux task I/O accounting); -1 when
// the kernel does not keep the count.
long WriteCallsOfThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscw:")
            return value;
    }
    return -1;
}

struct Page {
    CImgParam param;
    Bytes rows;
};

// A scanned-looking colour page: smooth ramps with some noise, and dark text-like bars.
Page ColourPage(int width, int height) {
    Page p;
    p.param.m_colourKind = 3;
    p.param.m_width = width;
    p.param.m_height = height;
    p.param.m_resolution = 300;
    const int rowBytes = static_cast<int>(p.param.PackedRowLength());
    p.param.m_bytesPerRow = rowBytes;
    p.rows = RandomBytes(static_cast<size_t>(rowBytes) * height, 7);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = p.rows.data() + static_cast<size_t>(y) * rowBytes;
        const bool bar = (y / 24) % 5 == 0;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = row[x * 3 + c];
                const int base = bar && (x / 16) % 3 != 0 ? 30 : 160 + ((x + y * (c + 1)) >> 5) % 80;
                v = static_cast<uint8_t>(base + (v & 7));
            }
        }
    }
    return p;
}

struct WriterCase {
    const char* name;
    std::function<CImgToFile*()> make;
    std::function<CImgOption*()> option;
};

const WriterCase kWriters[] = {
    {"PDF, raw image in ASCII85", [] { return new CImgToPDF(); },
     [] { return Keep(CPdfOption(1, 1, 1, 0)); }},
    {"PDF, JPEG image in ASCII85", [] { return new CImgToPDF(); },
     [] { return Keep(CPdfOption(1, 1, 2, 2)); }},
    {"PDF, raw image", [] { return new CImgToPDF(); }, [] { return Keep(CPdfOption(0, 1, 1, 0)); }},
    {"JPEG", [] { return CImgToFile::CreateJpegWriter(); }, [] { return Keep(CJpegOption(2)); }},
    {"TIFF, uncompressed", [] { return new CImgToTIFF2(); }, [] { return Keep(CTiffOption(0)); }},
    {"TIFF, LZW", [] { return new CImgToTIFF2(); }, [] { return Keep(CTiffOption(1)); }},
};

// Open, one page fed in bands of 32 rows as the scanner delivers them, close.
void SavePage(CImgToFile& writer, CImgOption* option, const std::string& path, Page& page) {
    writer.Open(option, path.c_str());
    writer.BeginPage(&page.param);
    const size_t band = static_cast<size_t>(page.param.m_bytesPerRow) * 32;
    for (size_t at = 0; at < page.rows.size(); at += band) {
        const size_t n = std::min(band, page.rows.size() - at);
        writer.Write(static_cast<uint32_t>(n), page.rows.data() + at);
    }
    ASSERT_EQ(writer.EndPage(), 0);
    writer.Close();
}

TEST(SaveWritesTest, AnA4ColourPageReachesTheDiskInAFewHundredWrites) {
    if (WriteCallsOfThisThread() < 0)
        GTEST_SKIP() << "this kernel keeps no count of write() calls";
    Page page = ColourPage(2480, 3508); // A4 at 300 dpi
    TempDir dir;
    for (const WriterCase& c : kWriters) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("page");
        std::unique_ptr<CImgToFile> writer(c.make());
        const long before = WriteCallsOfThisThread();
        SavePage(*writer, c.option(), path, page);
        const long calls = WriteCallsOfThisThread() - before;
        const auto bytes = std::filesystem::file_size(path);
        EXPECT_GT(bytes, 100000u);
        // 256 KiB pieces: about 125 calls for the 33 MB of the ASCII85 page. The JPEG image
        // flushes its file after every band of 8 rows it is handed: 439 bands.
        EXPECT_LE(calls, 500) << bytes << " bytes";
        std::filesystem::remove(path);
    }
}

// A file on a full disk: every write() fails with ENOSPC. The link, not the device, is what a
// writer that cleans up after itself would delete.
std::string FullDisk(const TempDir& dir) {
    const std::string link = dir.File("full");
    std::filesystem::create_symlink("/dev/full", link);
    return link;
}

TEST(SaveWritesTest, ADiskThatFillsUpFailsTheSave) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const std::string full = FullDisk(dir);
    // A page that fits the output buffer fails at the last bytes the writer flushes; a large one
    // fails in the middle of its rows.
    const struct {
        const char* name;
        int width, height;
    } pages[] = {{"small page", 64, 48}, {"A4 page", 2480, 3508}};
    for (const auto& size : pages) {
        Page page = ColourPage(size.width, size.height);
        for (const WriterCase& c : kWriters) {
            SCOPED_TRACE(std::string(size.name) + ", " + c.name);
            std::unique_ptr<CImgToFile> writer(c.make());
            bool failed = false;
            try {
                SavePage(*writer, c.option(), full, page);
            } catch (...) {
                failed = true;
            }
            EXPECT_TRUE(failed) << "the save reported success on a full disk";
        }
    }
}

// A memory file whose `failOnce`-th raw write fails as on a full disk (ERROR_DISK_FULL).
class FailingOnceFile : public CMemoryFile {
public:
    explicit FailingOnceFile(int failOnce) : m_failOnce(failOnce) {}
    uint32_t RawWrite(const void* buffer, uint32_t count) override {
        if (++m_writes == m_failOnce)
            throw static_cast<unsigned long>(112);
        return CMemoryFile::RawWrite(buffer, count);
    }

private:
    int m_failOnce;
    int m_writes = 0;
};

TEST(SaveWritesTest, TheAscii85EncoderGoesOnAfterAGroupItCouldNotWrite) {
    // The first group's write fails; the bytes after it are encoded as if the group had gone out
    // (Python's base64.a85encode of 00 00 00 00 FF 00 gives "zrr<"). The JPEG library, for one,
    // goes on coding after a byte it could not store and reports the failure at the frame's end.
    FailingOnceFile file(1);
    file.OpenAlways(3);
    CASCII85Encoder encoder(&file);
    const uint8_t lost[4] = {1, 2, 3, 4};
    EXPECT_THROW(encoder.Write(lost, 4), unsigned long);
    const uint8_t rest[6] = {0, 0, 0, 0, 0xFF, 0};
    encoder.Write(rest, 6);
    encoder.Finish();
    const Bytes written = Contents(file);
    EXPECT_EQ(std::string(written.begin(), written.end()), "zrr<~>");
}

} // namespace save_writes_test
