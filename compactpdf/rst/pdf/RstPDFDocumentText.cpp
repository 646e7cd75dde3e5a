#include "compactpdf/rst/pdf/RstPDFDocumentText_internal.h"

#include "platform/base/CodePage.h"

#include <algorithm>
#include <cstdint>

namespace rst_pdf_read {
namespace {

/// The code units of a UTF-16 text after its byte-order mark, up to its first zero unit; an odd last byte
/// is not a unit.
std::u16string utf16_units(const std::string& text, bool bigEndian) {
    std::u16string units;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        const auto first = static_cast<uint8_t>(text[i]);
        const auto second = static_cast<uint8_t>(text[i + 1]);
        const auto unit = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
        if (unit == 0) {
            break;
        }
        units += unit;
    }
    return units;
}

} // namespace

std::string document_text(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    const std::string& t = *text;
    const bool big =
        t.size() >= 2 && static_cast<uint8_t>(t[0]) == 0xFE && static_cast<uint8_t>(t[1]) == 0xFF;
    const bool little =
        t.size() >= 2 && static_cast<uint8_t>(t[0]) == 0xFF && static_cast<uint8_t>(t[1]) == 0xFE;
    std::string out = big || little ? SdUtf16ToUtf8(utf16_units(t, big)) : t.substr(0, t.find('\0'));
    out.resize(big || little ? SdUtf8CutLength(out, kDocumentTextBytes)
                             : std::min(out.size(), kDocumentTextBytes));
    return out;
}

} // namespace rst_pdf_read
