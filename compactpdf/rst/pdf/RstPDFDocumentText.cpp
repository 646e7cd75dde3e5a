#include "compactpdf/rst/pdf/RstPDFDocumentText_internal.h"

#include <cstdint>

namespace rst_pdf_read {
namespace {

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string from_utf16(const std::string& text, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
        const auto hi = static_cast<uint8_t>(text[bigEndian ? i : i + 1]);
        const auto lo = static_cast<uint8_t>(text[bigEndian ? i + 1 : i]);
        return static_cast<uint32_t>(hi) << 8 | lo;
    };
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp == 0) {
            break;
        }
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < text.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        const size_t before = out.size();
        append_utf8(out, cp);
        if (out.size() > kDocumentTextBytes) {
            out.resize(before);
            break;
        }
    }
    return out;
}

} // namespace

std::string document_text(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    const std::string& t = *text;
    if (t.size() >= 2 && static_cast<uint8_t>(t[0]) == 0xFE && static_cast<uint8_t>(t[1]) == 0xFF) {
        return from_utf16(t, true);
    }
    if (t.size() >= 2 && static_cast<uint8_t>(t[0]) == 0xFF && static_cast<uint8_t>(t[1]) == 0xFE) {
        return from_utf16(t, false);
    }
    std::string out = t.substr(0, t.find('\0'));
    if (out.size() > kDocumentTextBytes) {
        out.resize(kDocumentTextBytes);
    }
    return out;
}

} // namespace rst_pdf_read
