// The document information of a PDF job: the caller's texts are UTF-8, and each reaches the /Info
// dictionary as a UTF-16 text string (ISO 32000-1, 7.9.2.2). Bytes that are no UTF-8 (an encoded
// surrogate, an overlong form, a value beyond U+10FFFF, a stray continuation byte) each become U+FFFD and
// the rest of the text is kept; no lone surrogate is written.

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

/// The bytes of the literal string that follows key in the PDF text (ISO 32000-1, 7.3.4.2: escapes
/// undone); "" when the key is missing.
std::string literal_after(const std::string& pdf, const std::string& key) {
    size_t at = pdf.find(key + " (");
    if (at == std::string::npos) {
        return {};
    }
    at += key.size() + 2;
    std::string bytes;
    int depth = 0;
    for (; at < pdf.size(); ++at) {
        const char c = pdf[at];
        if (c == '\\' && at + 1 < pdf.size()) {
            const char e = pdf[++at];
            switch (e) {
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && at + 1 < pdf.size() && pdf[at + 1] >= '0' && pdf[at + 1] <= '7';
                         ++k) {
                        value = value * 8 + (pdf[++at] - '0');
                    }
                    bytes += static_cast<char>(value);
                } else {
                    bytes += e;
                }
            }
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                break;
            }
            --depth;
        }
        bytes += c;
    }
    return bytes;
}

/// The UTF-16 big-endian code units of a text string after its byte-order mark; {0xFFFF} when it has
/// no mark or an odd byte count, so that a mismatch shows.
std::u16string utf16_units(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != '\xFE' || bytes[1] != '\xFF' || bytes.size() % 2 != 0) {
        return u"\xFFFF";
    }
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units +=
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) << 8 | static_cast<uint8_t>(bytes[i + 1]));
    }
    return units;
}

std::string hex_of(const std::u16string& units) {
    std::string out;
    char text[8];
    for (char16_t u : units) {
        std::snprintf(text, sizeof text, "%04X ", static_cast<unsigned>(u));
        out += text;
    }
    return out;
}

TEST(KQDocumentInfoTest, TitleBytesThatAreNoUtf8BecomeReplacementCharacters) {
    const std::u16string many(127, u'a');
    const struct {
        const char* what;
        std::string title;
        std::u16string units;
    } rows[] = {
        {"an encoded surrogate (ED A0 80): one U+FFFD a byte", "A\xED\xA0\x80Z", u"A\uFFFD\uFFFD\uFFFDZ"},
        {"an overlong slash (C0 AF)", "A\xC0\xAFZ", u"A\uFFFD\uFFFDZ"},
        {"beyond U+10FFFF (F4 90 80 80)", "A\xF4\x90\x80\x80Z", u"A\uFFFD\uFFFD\uFFFD\uFFFDZ"},
        {"a stray continuation byte (97) keeps the rest of the title", "Title \x97 kept",
         u"Title \uFFFD kept"},
        {"valid text: accents, a CJK ideograph and a character beyond the BMP as a surrogate pair",
         "\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80", u"\u00E9\u6587\U0001F600"},
        {"cut at 128 units, never between the two units of a pair",
         std::string(127, 'a') + "\xF0\x9F\x98\x80", many},
        {"a pair in units 127 and 128 ends the title whole, what follows is cut",
         std::string(126, 'a') + "\xF0\x9F\x98\x80" + "bc", std::u16string(126, u'a') + u"\U0001F600"},
        {"parentheses and a backslash", "(a\\b)", u"(a\\b)"},
    };

    Sandbox box;
    const Image page = make_image(32, 16, 3, 200);
    const std::vector<std::string> answers =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            KQPDFJpegParam jpeg{4, 4, 80, 0};
            KQPageDesc desc{1, 0, page.width, page.height, 3, 8, 100, 1};
            int n = 0;
            for (const auto& row : rows) {
                const std::string out = box.path("info" + std::to_string(n++) + ".pdf");
                KQPDFHeader header{1, "author", "", row.title.c_str(), "", 0, 0};
                std::string answer = std::to_string(api.init(out.c_str(), 0, &cfg, &jpeg, &header, nullptr));
                answer += " " + std::to_string(api.page(page.pixels.data(), &desc, nullptr, nullptr));
                answer += " " + std::to_string(api.end());
                lines.push_back(answer);
            }
        });
    ASSERT_EQ(answers.size(), std::size(rows));
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string out = box.path("info" + std::to_string(n) + ".pdf");
        EXPECT_EQ(answers[static_cast<size_t>(n++)], "0 0 0");
        EXPECT_EQ(checked_page_count(out, true), 1);
        const std::string pdf = read_file(out);
        const std::u16string units = utf16_units(literal_after(pdf, "/Title"));
        EXPECT_EQ(hex_of(units), hex_of(row.units));
        EXPECT_EQ(utf16_units(literal_after(pdf, "/Author")), u"author") << "the other entries stay";
    }
}

} // namespace
