/*
 * Codes a run line against its reference line by walking the changing elements of both from left
 * to right. The constructor copies the codes out of the tables, and encode works from these
 * copies. encode refills the two element lists on each call, so one object must not code two lines
 * at the same time.
 */
#include "compactpdf/rst/bilevel/RstEncodeCCITT2DLine.h"

#include "compactpdf/rst/bilevel/RstCCITTBWTables.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstEncodeCCITT2DLine::RstEncodeCCITT2DLine(int32_t lineWidth)
    : width(lineWidth), black_table(RstCCITTBWTables::mh_black_table()),
      white_table(RstCCITTBWTables::mh_white_table()), mode_table(RstCCITTBWTables::mr_mode_table()) {
    const int32_t maxRuns = RstRLELine::max_line_size(lineWidth) / 8;
    // A missing white or black table is not reported here; it shows only in ready().
    if (mode_table.get() == nullptr || !m_coding.reserve(maxRuns) || !m_reference.reserve(maxRuns)) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstEncodeCCITT2DLine::RstEncodeCCITT2DLine()");
        return;
    }
    const RstHuffmanTable& modes = *mode_table.get();
    for (int32_t i = 0; i < 9 && i < modes.size(); ++i) {
        m_modeCode[i] = static_cast<uint16_t>(modes.entry(i).code);
        m_modeLength[i] = static_cast<uint8_t>(modes.entry(i).length);
    }
    pass_entry = modes.entry_of(5);
    horizontal_entry = modes.entry_of(4);
    m_passCode = static_cast<uint16_t>(modes.entry(pass_entry).code);
    m_passLength = static_cast<uint8_t>(modes.entry(pass_entry).length);
    m_horizontalCode = static_cast<uint16_t>(modes.entry(horizontal_entry).code);
    m_horizontalLength = static_cast<uint8_t>(modes.entry(horizontal_entry).length);
    if (white_table.get() != nullptr) {
        white_2560 = white_table->entry_of(2560);
        m_runCodes[0].load(*white_table.get());
    }
    if (black_table.get() != nullptr) {
        black_2560 = black_table->entry_of(2560);
        m_runCodes[1].load(*black_table.get());
    }
}

bool RstEncodeCCITT2DLine::encode(RstCCITTBitBuffer& out, const RstRLERun* runs, int32_t count,
                                  const RstRLERun* refRuns, int32_t refCount) const {
    m_coding.assign(runs, count, width);
    m_reference.assign(refRuns, refCount, width);
    // Both lines' elements with forward-only cursors: ia and jb are the first elements beyond a0.
    const int32_t* coding = m_coding.elements();
    const int32_t* reference = m_reference.elements();
    int32_t ia = 0;
    int32_t jb = 0;
    bool ok = true;
    // The coding position starts on an imaginary white pixel before the line (T.4 4.2.1.3.1).
    int32_t a0 = -1;
    int colour = 0; // colour of a0: 0 white, 1 black
    while (a0 < width) {
        // a0 only grows, so the cursors never move back; the loop has no bound of its own and
        // needs an element beyond a0 in the list.
        while (coding[ia] <= a0) {
            ++ia;
        }
        const int32_t a1 = coding[ia];
        // b1 is the first element beyond a0 that changes to the colour opposite a0's: element 2k changes
        // to black, 2k + 1 to white.
        while (reference[jb] <= a0) {
            ++jb;
        }
        // An element of the wrong colour is stepped over in j only; jb stays, as the other colour
        // may need it next. With a0 4, colour white and reference elements 2, 5, 9, jb stops at 5
        // (index 1, odd), so b1 is 9.
        const int32_t j = jb + ((jb & 1) != colour ? 1 : 0);
        const int32_t b1 = reference[j];
        const int32_t b2 = reference[j + 1];
        if (b2 < a1) {
            ok = out.put_bits(m_passCode, m_passLength) && ok;
            a0 = b2;
            continue;
        }
        const int32_t d = a1 - b1;
        if (d >= -3 && d <= 3) {
            // Entries 0 to 6 stand for d from -3 to 3: a1 10 against b1 12 gives d -2 and entry 1.
            ok = out.put_bits(m_modeCode[d + 3], m_modeLength[d + 3]) && ok;
            a0 = a1;
            colour ^= 1;
            continue;
        }
        const int32_t a2 = coding[ia + 1];
        ok = out.put_bits(m_horizontalCode, m_horizontalLength) && ok;
        // At the line start a0 is -1, yet the run counts from pixel 0: a1 6 gives a run of 6, not
        // 7.
        ok = m_runCodes[colour].put_run(out, a1 - (a0 < 0 ? 0 : a0)) && ok;
        ok = m_runCodes[colour ^ 1].put_run(out, a2 - a1) && ok;
        // After two runs the colour is a0's again, so it is not flipped.
        a0 = a2;
    }
    return ok;
}
