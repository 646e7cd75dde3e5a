/*
 * Pins down the data beneath the CCITT coders: coding options and their clones, the Huffman tables
 * for encoding, and the lookup tables for decoding that are derived from them. The encoder tables
 * serve as the reference, as their codes are shifted into windows and must come back from the
 * decoder's slots with the same symbol. The decoder side has a full-width table that resolves a
 * window in one step and a smaller first level that may defer to it. Further tests cover refused
 * parameters, whose reports a ReportRecorder collects while it is in scope, and the code ranges of
 * canonical tables.
 */
#include "compactpdf/rst/bilevel/RstCCITTBWTables.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITTBWTables.h"
#include "compactpdf/rst/bilevel/RstDecodeHuffmanLUT.h"
#include "compactpdf/rst/bilevel/RstMHOption.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include "tests/compactpdf/rst/ops/ReportRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Marks slots that no code reaches. It must differ from every real symbol, of which EOL at -1000
// is the lowest, and must fit the 16-bit slots of the lookup table.
constexpr int kInvalid = -9999;

TEST(RstCCITTOptions, KindsClassesAndClones) {
    // The arguments hold no EOL flag; the first is end_of_data, the fourth byte_align and the last
    // k.
    const RstMROption mr(false, true, true, false, 7);
    EXPECT_TRUE(mr.eol) << "an MR option always has EOLs";
    EXPECT_EQ(mr.kind(), 2);
    std::unique_ptr<RstCodingOption> clone(mr.clone());
    auto* mrClone = dynamic_cast<RstMROption*>(clone.get());
    ASSERT_NE(mrClone, nullptr);
    EXPECT_EQ(mrClone->k, 7);
    EXPECT_TRUE(mrClone->reserved);
    EXPECT_FALSE(mrClone->end_of_data);
    EXPECT_TRUE(mrClone->uncompressed_mode);
    EXPECT_FALSE(mrClone->byte_align);
    // A successful cast to RstMHOption therefore does not prove one-dimensional coding. Code that
    // must tell the two apart has to ask kind() or try RstMROption first.
    EXPECT_NE(dynamic_cast<RstMHOption*>(clone.get()), nullptr) << "an MR option is an MH option";

    const RstMMROption mmr(true, false, true);
    std::unique_ptr<RstCodingOption> mmrClone(mmr.clone());
    // kind() numbers the codings 1 for MH, 2 for MR and 3 for MMR.
    EXPECT_EQ(mmrClone->kind(), 3);
    EXPECT_EQ(dynamic_cast<RstMHOption*>(mmrClone.get()), nullptr) << "an MMR option is not an MH option";
    EXPECT_TRUE(dynamic_cast<RstMMROption*>(mmrClone.get())->byte_align);

    // Compression 2 framing: byte_align is the fifth parameter.
    const RstMHOption mh(false, false, false, false, true);
    EXPECT_EQ(mh.kind(), 1);
    EXPECT_FALSE(mh.eol);
    EXPECT_FALSE(mh.end_of_data);
    EXPECT_TRUE(mh.byte_align);
    std::unique_ptr<RstCodingOption> mhClone(mh.clone());
    EXPECT_EQ(dynamic_cast<RstMROption*>(mhClone.get()), nullptr);
    EXPECT_TRUE(dynamic_cast<RstMHOption*>(mhClone.get())->byte_align);
}

TEST(RstCCITTBWTables, EncoderTablesHoldTheStandardsEntriesInOrder) {
    // The references are used long after the handle expression has ended, so they rely on the
    // shared table staying alive on its own.
    const RstHuffmanTable& white = *RstCCITTBWTables::mh_white_table().get();
    const RstHuffmanTable& black = *RstCCITTBWTables::mh_black_table().get();
    const RstHuffmanTable& modes = *RstCCITTBWTables::mr_mode_table().get();
    // 64 terminating codes (entries 0 to 63), 27 make-up codes (64 to 90), 13 extended codes (91
    // to 103) and EOL make 105. The modes are seven vertical ones, horizontal and pass.
    ASSERT_EQ(white.size(), 105);
    ASSERT_EQ(black.size(), 105);
    ASSERT_EQ(modes.size(), 9);
    struct Case {
        const char* why;
        const RstHuffmanTable& table;
        int32_t entry;
        int32_t symbol;
        int32_t code;
        int32_t length;
    };
    // A make-up run stands at entry 63 + run / 64, so 1728 is at 63 + 27 = 90. Codes are
    // right-aligned numbers whose length restores the leading zeros: 0x35 with length 8 is
    // 00110101.
    const std::vector<Case> cases = {
        {"white 0", white, 0, 0, 0x35, 8},
        {"white make-up 1728", white, 63 + 27, 1728, 0x9B, 9},
        {"white extended 2560 is entry 103", white, 103, 2560, 0x1F, 12},
        {"white EOL is last, symbol -1000", white, 104, -1000, 1, 12},
        {"black 0", black, 0, 0, 0x37, 10},
        {"black make-up 64", black, 64, 64, 0x0F, 10},
        {"black make-up 1728", black, 90, 1728, 0x65, 13},
        {"extended codes are shared", black, 91, 1792, 0x08, 11},
        {"VL3 first", modes, 0, -3, 0x02, 7},
        {"V0", modes, 3, 0, 1, 1},
        {"VR3", modes, 6, 3, 0x03, 7},
        {"horizontal", modes, 7, 4, 1, 3},
        {"pass last", modes, 8, 5, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RstHuffmanCode& e = c.table.entry(c.entry);
        EXPECT_EQ(e.symbol, c.symbol);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.length, c.length);
        if (c.symbol >= 0) {
            EXPECT_EQ(c.table.entry_of(c.symbol), c.entry);
        }
    }
    // The 0 returned here is not a match, as entry 0 belongs to symbol -3. Negative symbols have
    // to be reached by position; in the mode cases above the entry is symbol + 3.
    EXPECT_EQ(modes.entry_of(-1), 0) << "negative symbols have no index slot";
    // One more than the highest symbol, 5 for pass, and not the number of entries, which is 9.
    EXPECT_EQ(modes.symbol_count, 6);
}

TEST(RstCCITTBWTables, EachTableIsBuiltOnceAcrossThreads) {
    // Sized before the threads start, so each thread writes its own element and no lock or
    // reallocation comes into play.
    std::vector<const RstHuffmanTable*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // i is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&seen, i] { seen[i] = RstCCITTBWTables::mh_black_table().get(); });
    }
    for (auto& t : threads) {
        // Joining also makes the threads' writes visible to the comparison below.
        t.join();
    }
    for (const RstHuffmanTable* table : seen) {
        EXPECT_EQ(table, seen[0]);
    }
    RstCountedHandle<RstHuffmanTable> share = RstCCITTBWTables::mh_black_table();
    EXPECT_EQ(share.get(), seen[0]) << "callers share the one table";
}

// Reads a string of binary digits, first digit most significant, so "0101" gives 5. The string
// needs exactly lookup_bits digits to address the intended slot, since a shorter one would select
// a slot nearer the start.
int32_t window(const char* bits) {
    int32_t v = 0;
    for (const char* p = bits; *p; ++p) {
        v = (v << 1) | (*p == '1');
    }
    return v;
}

TEST(RstDecodeCCITTBWTables, LookupTablesResolveEveryCodeInOneStep) {
    const RstDecodeHuffmanLUT& white = *RstDecodeCCITTBWTables::white_huffman_table(kInvalid)->lookup_table;
    const RstDecodeHuffmanLUT& black = *RstDecodeCCITTBWTables::black_huffman_table(kInvalid)->lookup_table;
    const RstDecodeHuffmanLUT& modes = *RstDecodeCCITTBWTables::mode_huffman_table(kInvalid)->lookup_table;
    // Each width equals the longest code of its table, which is what lets a single lookup settle
    // any code.
    EXPECT_EQ(white.lookup_bits, 12u);
    EXPECT_EQ(black.lookup_bits, 13u);
    EXPECT_EQ(modes.lookup_bits, 7u);
    struct Case {
        const char* why;
        const RstDecodeHuffmanLUT& lut;
        const char* window;
        uint32_t length;
        int32_t symbol;
    };
    // A code owns every slot whose leading bits equal it, and length says how many bits to
    // consume. Black run 2, the code 11, thus fills 2^11 = 2048 of the 8192 slots. Length 0 with
    // the invalid symbol means that no code starts the window.
    const std::vector<Case> cases = {
        {"white EOL", white, "000000000001", 12, -1000},
        {"black EOL, last bit 0", black, "0000000000010", 12, -1000},
        {"black EOL, last bit 1", black, "0000000000011", 12, -1000},
        {"mode window of an EOL start", modes, "0000001", 0, kInvalid},
        {"mode window of zeros", modes, "0000000", 0, kInvalid},
        {"V0 with any tail", modes, "1011010", 1, 0},
        {"VR1 with any tail", modes, "0110110", 3, 1},
        {"VL1", modes, "0101111", 3, -1},
        {"pass", modes, "0001111", 4, 5},
        {"VL3 fills the window", modes, "0000010", 7, -3},
        {"white run 2 followed by other bits", white, "011111111111", 4, 2},
        {"white make-up 1728 followed by zeros", white, "010011011000", 9, 1728},
        {"black run 2", black, "1100000000000", 2, 2},
        {"black make-up 1728 fills the window", black, "0000001100101", 13, 1728},
        {"white window of no code", white, "000000000000", 0, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto& e = c.lut.entries[static_cast<size_t>(window(c.window))];
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.symbol, c.symbol);
    }
    // V0 is the single bit 1, the top bit of a 7-bit window, so it owns the upper half of the
    // table, slots 64 to 127.
    for (int tail = 0; tail < 64; ++tail) {
        EXPECT_EQ(modes.entries[static_cast<size_t>(64 + tail)].symbol, 0);
    }
    // Every code of each table decodes to itself from any window that starts with it.
    const RstHuffmanTable& whiteCodes = *RstCCITTBWTables::mh_white_table().get();
    for (int32_t i = 0; i < whiteCodes.size(); ++i) {
        const RstHuffmanCode& c = whiteCodes.entry(i);
        // Shifting the code to the top of the window gives its first slot, and setting the free
        // low bits gives its last. White 0 has code 53 and length 8: 53 << 4 = 848, and 848 + 15 =
        // 863.
        const size_t slot = static_cast<size_t>(c.code) << (12 - c.length);
        EXPECT_EQ(white.entries[slot].symbol, c.symbol);
        EXPECT_EQ(white.entries[slot | ((size_t(1) << (12 - c.length)) - 1)].symbol, c.symbol);
    }
}

TEST(RstDecodeCCITTBWTables, FirstLevelAgreesWithEveryFullWindowAndHoldsTheShortCodes) {
    constexpr unsigned kFirst = RstDecodeHuffmanLUT::kFirstLevelWidth;
    struct Case {
        const char* why;
        const RstDecodeHuffmanLUT& lut;
    };
    const RstDecodeHuffmanLUT& white = *RstDecodeCCITTBWTables::white_huffman_table(kInvalid)->lookup_table;
    const RstDecodeHuffmanLUT& black = *RstDecodeCCITTBWTables::black_huffman_table(kInvalid)->lookup_table;
    const RstDecodeHuffmanLUT& modes = *RstDecodeCCITTBWTables::mode_huffman_table(kInvalid)->lookup_table;
    for (const Case& c : {Case{"white", white}, Case{"black", black}, Case{"modes", modes}}) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(c.lut.first_level.size(), size_t(1) << kFirst);
        const unsigned w = c.lut.lookup_bits;
        // A first-level slot that answers must answer what every full window under it answers.
        size_t answered = 0;
        for (size_t window = 0; window < c.lut.entries.size(); ++window) {
            // Brings a full window to first-level width: a wider window loses its low bits, a
            // narrower one is padded with zeros at the end.
            const size_t slot = w >= kFirst ? window >> (w - kFirst) : window << (kFirst - w);
            const RstDecodeHuffmanLUT::Entry f = c.lut.first_level[slot];
            // kLonger says that the first level cannot decide and the full table must be asked, so
            // there is nothing to compare.
            if (f.length == RstDecodeHuffmanLUT::kLonger) {
                continue;
            }
            ++answered;
            EXPECT_LE(f.length, kFirst);
            // This also holds for windows without a code: if the first level answers one, it must
            // give the same length 0 and invalid symbol as the full table.
            EXPECT_EQ(f.length, c.lut.entries[window].length) << "window " << window;
            EXPECT_EQ(f.symbol, c.lut.entries[window].symbol) << "window " << window;
        }
        // Without this count, a first level holding nothing but kLonger would pass the loop above.
        EXPECT_GT(answered, 0u);
    }
    // Every code of at most kFirst bits is answered by the first level, from any tail.
    const std::pair<const RstHuffmanTable*, const RstDecodeHuffmanLUT*> tables[] = {
        {RstCCITTBWTables::mh_white_table().get(), &white},
        {RstCCITTBWTables::mh_black_table().get(), &black},
        {RstCCITTBWTables::mr_mode_table().get(), &modes},
    };
    int shortCodes = 0;
    for (const auto& [codes, lut] : tables) {
        for (int32_t i = 0; i < codes->size(); ++i) {
            const RstHuffmanCode& c = codes->entry(i);
            // Longer codes do not fit a first-level slot, and the shift below would become
            // negative for them. A length of 0 or less is no code at all.
            if (c.length <= 0 || c.length > static_cast<int>(kFirst)) {
                continue;
            }
            ++shortCodes;
            // As with the full table, only the first and last slots of the code's range are
            // probed.
            const size_t first = static_cast<size_t>(c.code) << (kFirst - c.length);
            const size_t last = first | ((size_t(1) << (kFirst - c.length)) - 1);
            for (const size_t slot : {first, last}) {
                EXPECT_EQ(lut->first_level[slot].length, static_cast<uint32_t>(c.length)) << c.symbol;
                EXPECT_EQ(lut->first_level[slot].symbol, c.symbol);
            }
        }
    }
    // Guards against a loop that skips nearly everything; the three tables hold 105 + 105 + 9 =
    // 219 entries in all.
    EXPECT_GT(shortCodes, 100) << "the short codes of both colours and the modes";
}

TEST(RstDecodeHuffmanTable, CreateLutRefusesWidthsOutsideOneToSixteen) {
    // The constructor already builds a table 7 bits wide, which gives the refused calls below
    // something to preserve.
    RstDecodeHuffmanTable table(*RstCCITTBWTables::mr_mode_table().get(), 7, kInvalid);
    const RstDecodeHuffmanLUT* before = table.lookup_table;
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(table.min_max.min_max.empty()) << "CCITT tables have no per-length counts";
    for (int width : {0, 17}) {
        SCOPED_TRACE(width);
        // Created anew for each width, so the count of one report below belongs to this call
        // alone.
        rsttest::ReportRecorder recorder;
        EXPECT_FALSE(table.create_lut(width, kInvalid));
        // A refusal must leave the earlier table in place, so the decoder stays usable after a bad
        // width.
        EXPECT_EQ(table.lookup_table, before);
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, INVALID_PARAM);
        EXPECT_EQ(recorder.all()[0].text, "RstDecodeHuffmanTable::create_lut()");
    }
    // A width above the longest code is allowed; the 7-bit codes then own two slots each. The
    // pointer in before is not used from here on, because this call replaces the table.
    EXPECT_TRUE(table.create_lut(8, kInvalid));
    EXPECT_EQ(table.lookup_table->lookup_bits, 8u);
}

TEST(RstDecodeHuffmanLUT, RefusesSymbolsBeyondItsSixteenBitSlots) {
    struct Case {
        const char* why;
        int32_t symbol;
        int32_t invalid;
        bool built;
    };
    const std::vector<Case> cases = {
        {"symbols at the limits of 16 bits fit", 32767, -32768, true},
        {"a symbol past 16 bits", 40000, kInvalid, false},
        {"an invalid marker past 16 bits", 1, -40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RstHuffmanTable codes;
        codes.add(c.symbol, 1, 1); // the code "1"
        // Must exist before the lookup table does, since the refusal is reported from inside the
        // constructor.
        rsttest::ReportRecorder recorder;
        const RstDecodeHuffmanLUT lut(4, codes, c.invalid);
        if (c.built) {
            ASSERT_EQ(lut.entries.size(), 16u);
            // In a 4-bit window the code 1 owns slots 8 to 15. 1010 falls among them, while 0110
            // starts with 0 and stays invalid.
            EXPECT_EQ(lut.entries[0b1010].symbol, c.symbol);
            EXPECT_EQ(lut.entries[0b1010].length, 1u);
            EXPECT_EQ(lut.entries[0b0110].symbol, c.invalid);
            EXPECT_TRUE(recorder.all().empty());
        } else {
            // A constructor returns no status, so an empty entries vector is how a caller can
            // recognise the refusal.
            EXPECT_TRUE(lut.entries.empty());
            ASSERT_EQ(recorder.all().size(), 1u);
            EXPECT_EQ(recorder.all()[0].status, INVALID_PARAM);
            EXPECT_EQ(recorder.all()[0].text, "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()");
        }
    }
}

TEST(RstHuffmanMinMaxCodeTable, CanonicalTablesGetTheirCodeRanges) {
    // Counts {0, 2, 1}: symbols 3 and 4 of length 2 (00, 01), 7 of length 3 (100).
    const RstHuffmanTable table({0, 2, 1}, {{}, {3, 4}, {7}});
    EXPECT_EQ(table.code_count, 3);
    // Sized by the highest symbol, 7 + 1, although only three codes exist.
    EXPECT_EQ(table.symbol_count, 8);
    EXPECT_EQ(table.entry(table.entry_of(7)).code, 4);
    const RstHuffmanMinMaxCodeTable ranges(table);
    ASSERT_EQ(ranges.min_max.size(), 3u);
    // Length 1 has no codes. A maximum of -1 lies below every code value, so a test for code <=
    // max_code fails for this length.
    EXPECT_EQ(ranges.min_max[0].max_code, -1);
    EXPECT_EQ(ranges.min_max[1].min_code, 0);
    EXPECT_EQ(ranges.min_max[1].max_code, 1);
    EXPECT_EQ(ranges.min_max[2].min_code, 4);
    EXPECT_EQ(ranges.min_max[2].max_code, 4);
}

} // namespace
