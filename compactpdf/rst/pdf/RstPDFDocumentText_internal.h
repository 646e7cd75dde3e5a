#pragma once
// The texts of a PDF's document information as the library hands them on.

#include <optional>
#include <string>

namespace rst_pdf_read {

/// The longest text handed on, in bytes.
constexpr size_t kDocumentTextBytes = 1023;

/// A document-information text in the process's multibyte code page (UTF-8): a text that begins with the
/// byte-order mark FE FF (UTF-16 big-endian) or FF FE (little-endian) is converted up to its first zero
/// unit, unpaired surrogates becoming U+FFFD; any other text is copied as its bytes up to the first zero
/// byte. The result is cut to at most 1023 bytes without splitting a character; an absent text is empty.
std::string document_text(const std::optional<std::string>& text);

} // namespace rst_pdf_read
