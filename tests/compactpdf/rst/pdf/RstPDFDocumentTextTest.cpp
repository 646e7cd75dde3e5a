#include "compactpdf/rst/pdf/RstPDFDocumentText_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace document_text_test {

using rst_pdf_read::document_text;
using namespace std::string_literals;

TEST(RstPDFDocumentTextTest, TextsComeOutInUTF8) {
    struct Case {
        const char* reason;
        std::optional<std::string> in;
        std::string out;
    };
    const Case cases[] = {
        {"absent", std::nullopt, ""},
        {"plain bytes are copied", "Scan 2026"s, "Scan 2026"},
        {"plain bytes end at a zero byte", "ab\0cd"s, "ab"},
        {"UTF-16BE with its mark", "\xFE\xFF\x65\xE5\x67\x2C\x00\x41"s,
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "A"},
        {"UTF-16LE with its mark", "\xFF\xFE\xE5\x65\x2C\x67"s, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"UTF-16 ends at its first zero unit", "\xFE\xFF\x00\x41\x00\x00\x00\x42"s, "A"},
        {"a surrogate pair is one character", "\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
        {"an unpaired surrogate becomes U+FFFD", "\xFE\xFF\xD8\x3D\x00\x41"s,
         "\xEF\xBF\xBD"
         "A"},
        {"an odd last byte is dropped", "\xFE\xFF\x00\x41\x00"s, "A"},
        {"UTF-16 with a 0x08 unit keeps it", "\xFE\xFF\x00\x08"s, "\x08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(document_text(c.in), c.out);
    }
}

TEST(RstPDFDocumentTextTest, LongTextsAreCutWithoutSplittingACharacter) {
    EXPECT_EQ(document_text(std::string(2000, 'x')).size(), 1023u);
    // 400 three-byte characters: 341 fit in 1023 bytes exactly; 342 would not.
    std::string utf16 = "\xFE\xFF"s;
    for (int i = 0; i < 400; ++i) {
        utf16 += "\x65\xE5"s;
    }
    const std::string out = document_text(utf16);
    EXPECT_EQ(out.size(), 1023u);
    // One two-byte character in front: 1 + ... now the last character no longer fits whole.
    std::string shifted = "\xFE\xFF\x00\xE9"s + utf16.substr(2);
    const std::string cut = document_text(shifted);
    EXPECT_EQ(cut.size(), 2u + 340u * 3u);
}

} // namespace document_text_test
