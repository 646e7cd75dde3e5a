// Damaged entropy-coded data against libjpeg: wherever libjpeg warns of corrupt data (or fails), our
// decoder says the image is damaged: a line answers other than 1, or the stage is refused. The sound
// streams the damage is done to decode cleanly in both.

#include "tests/compactpdf/rst/jpeg/JpegCorruptions.h"
#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"
#include "tests/compactpdf/rst/jpeg/LibjpegWarnings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using jpegtest::Image;

struct Source {
    const char* what;
    int width, height, channels;
    const char* options; // of cjpeg
};

const Source kSources[] = {
    {"grey baseline", 96, 64, 1, "-quality 90"},
    {"colour 4:2:0 baseline", 96, 64, 3, "-quality 90 -sample 2x2"},
    {"colour 4:4:4 baseline, a restart every MCU row", 96, 64, 3, "-quality 90 -sample 1x1 -restart 1"},
    {"colour baseline, a restart every two MCUs", 96, 64, 3, "-quality 90 -restart 2B"},
    {"colour progressive", 96, 64, 3, "-quality 90 -progressive"},
};

std::vector<uint8_t> cjpeg(const jpegtest::TempDir& dir, const Image& picture, const std::string& options) {
    const std::string src = dir.file("in.pnm"), jpg = dir.file("in.jpg");
    if (!jpegtest::write_file(src, jpegtest::pnm_of(picture)) ||
        !jpegtest::run("cjpeg " + options + " -outfile '" + jpg + "' '" + src + "'")) {
        return {};
    }
    return jpegtest::read_file(jpg);
}

/// What our decoder says of a stream: damaged when the stage is refused or any line answers other than 1.
/// Every line is read (a line after a failure included), as a page reader reads them.
struct Ours {
    bool damaged = false;
    bool whole_without_eoi = false; // the decoder noted a stream whose data is whole and lacks only EOI
};

Ours decode(const std::vector<uint8_t>& bytes) {
    Ours ours;
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RillowStream* stream = rstCreateStreamByRillowInputStorage(&storage);
    VantleStage* stage = rstCreateJPEGDecodeStage(stream, 0, 0, nullptr, -1, 0xFFFF, 0, 0, 8,
                                                  static_cast<uint32_t>(bytes.size()), 0, 1, 0);
    if (stage->status < 1) {
        ours.damaged = true;
    } else {
        VantleImageInfo info{};
        stage->callback1(stage, &info);
        std::vector<uint8_t> line(static_cast<size_t>(info.width) * 3);
        for (int y = 0; y < info.height; ++y) {
            const int32_t r = stage->callback2(stage, line.data());
            if (r != 1) {
                ours.damaged = true;
            }
            if (r < 1) {
                break;
            }
        }
        ours.whole_without_eoi = reinterpret_cast<JPEGDecodeStage*>(stage)->context->end_marker_missing != 0;
    }
    stage->callback3(stage);
    stream->close(stream);
    return ours;
}

// Each corruption of the table, in baseline (with and without restart markers) and progressive streams:
// libjpeg calls it corrupt, and so do we: a scan that a marker ends early (an RST or SOF inside it, a cut
// with EOI appended, data that decodes past its end) is never delivered grey below the damage as a sound
// image.
TEST(JPEGDamageOracle, EveryCorruptionOfTheTableIsDamageForLibjpegAndForUs) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.what);
        const std::vector<uint8_t> whole =
            cjpeg(dir, jpegtest::test_picture(source.width, source.height, source.channels), source.options);
        ASSERT_GT(whole.size(), 1000u);
        ASSERT_FALSE(jpegtest::libjpeg_verdict(whole).damaged());
        ASSERT_FALSE(decode(whole).damaged);
        for (const jpegtest::Corruption& row : jpegtest::corruptions()) {
            SCOPED_TRACE(row.what);
            const std::vector<uint8_t> bytes = row.make(whole);
            const jpegtest::LibjpegVerdict libjpeg = jpegtest::libjpeg_verdict(bytes);
            EXPECT_TRUE(libjpeg.damaged()) << "the row no longer damages the data";
            EXPECT_EQ(decode(bytes).damaged, libjpeg.damaged()) << "libjpeg: " << libjpeg.first_message;
        }
    }
}

// One bit flipped at each byte of the data in turn (a different bit each time): wherever libjpeg warns or
// fails, we call the image damaged.
TEST(JPEGDamageOracle, EveryFlippedBitThatLibjpegCallsCorruptIsDamage) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.what);
        const std::vector<uint8_t> whole =
            cjpeg(dir, jpegtest::test_picture(48, 32, source.channels), source.options);
        const jpegtest::ScanRange range = jpegtest::scan_range(whole);
        ASSERT_LT(range.begin + 100, range.end);
        int warned = 0;
        int missed = 0;
        std::string firstMissed;
        for (size_t at = range.begin; at < range.end; ++at) {
            std::vector<uint8_t> bytes = whole;
            bytes[at] ^= static_cast<uint8_t>(1u << (at % 8));
            const jpegtest::LibjpegVerdict libjpeg = jpegtest::libjpeg_verdict(bytes);
            if (!libjpeg.damaged()) {
                continue;
            }
            ++warned;
            if (!decode(bytes).damaged) {
                ++missed;
                if (firstMissed.empty()) {
                    firstMissed = "byte " + std::to_string(at) + ": " + libjpeg.first_message;
                }
            }
        }
        EXPECT_GT(warned, 0);
        EXPECT_EQ(missed, 0) << "of " << warned << " flips libjpeg calls corrupt; the first: " << firstMissed;
    }
}

// A baseline stream cut at every byte of its data: each cut is damage, except the cut right at its EOI,
// which leaves every line decoded (the only one noted as whole without its EOI). The picture has several
// MCU rows, so that cuts fall at the end of each row's data.
TEST(JPEGDamageOracle, ABaselineStreamCutAtEveryByteIsWholeOnlyAtItsEoi) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const char* options : {"-quality 75", "-quality 75 -restart 1"}) {
        SCOPED_TRACE(options);
        const std::vector<uint8_t> whole = cjpeg(dir, jpegtest::test_picture(24, 48, 1), options);
        const jpegtest::ScanRange range = jpegtest::scan_range(whole);
        ASSERT_EQ(range.end, whole.size() - 2);
        for (size_t cut = range.begin; cut <= whole.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
            const Ours ours = decode(bytes);
            if (cut == range.end + 1) {
                // The 0xFF of the EOI kept: whole without its EOI, or damaged, but not both.
                EXPECT_NE(ours.damaged, ours.whole_without_eoi);
            } else {
                EXPECT_EQ(ours.damaged, cut < range.end);
                EXPECT_EQ(ours.whole_without_eoi, cut == range.end);
            }
            EXPECT_EQ(jpegtest::libjpeg_verdict(bytes).damaged(), cut != whole.size());
        }
    }
}

// A damaged image whose data ends where its EOI belongs is damaged, never noted whole without its EOI:
// each corruption of the table, and restart markers out of order, with the EOI dropped, in baseline
// streams with and without restart intervals (the end of the last interval notes a missing EOI of its own).
TEST(JPEGDamageOracle, ADamagedStreamWithoutItsEoiIsNeverNotedWhole) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::vector<jpegtest::Corruption> rows = jpegtest::corruptions();
    rows.push_back({"the restart markers numbered from 1", [](const std::vector<uint8_t>& w) {
                        const jpegtest::ScanRange r = jpegtest::scan_range(w);
                        std::vector<uint8_t> s = w;
                        for (size_t i = r.begin; i + 1 < r.end; ++i) {
                            if (s[i] == 0xFF && s[i + 1] >= 0xD0 && s[i + 1] <= 0xD7) {
                                s[i + 1] = static_cast<uint8_t>(0xD0 + ((s[i + 1] - 0xD0 + 1) & 7));
                            }
                        }
                        return s;
                    }});
    for (const char* options : {"-quality 75", "-quality 75 -restart 1"}) {
        SCOPED_TRACE(options);
        const std::vector<uint8_t> whole = cjpeg(dir, jpegtest::test_picture(24, 48, 1), options);
        ASSERT_EQ(jpegtest::scan_range(whole).end, whole.size() - 2);
        for (const jpegtest::Corruption& row : rows) {
            SCOPED_TRACE(row.what);
            std::vector<uint8_t> bytes = row.make(whole);
            ASSERT_GE(bytes.size(), 2u);
            ASSERT_EQ(bytes[bytes.size() - 2], 0xFF);
            ASSERT_EQ(bytes.back(), 0xD9);
            if (bytes == whole) {
                continue; // no restart marker to renumber
            }
            bytes.resize(bytes.size() - 2);
            ASSERT_TRUE(jpegtest::libjpeg_verdict(bytes).damaged());
            const Ours ours = decode(bytes);
            EXPECT_TRUE(ours.damaged);
            EXPECT_FALSE(ours.whole_without_eoi);
        }
    }
}

} // namespace
