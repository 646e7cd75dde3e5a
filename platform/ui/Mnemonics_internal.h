#pragma once
// The "&" marks of control texts and menu titles: "&x" marks x as the mnemonic, the letter that
// works the control or opens the menu with Alt (or alone in a dialog); "&&" is an ampersand.
// Every place that shows or answers such a text reads it through these functions.

#include <cstddef>
#include <string>

namespace sdui {

/// A text as shown, with its marks taken out, and the byte offset of its mnemonic in `text`
/// (npos when it has none). The first mark counts; a lone "&" at the end is shown as it is.
struct MnemonicText {
    std::string text;
    size_t mnemonic = std::string::npos;
};

/// Takes the "&" marks out of `text`.
MnemonicText parseMnemonic(const std::string& text);

/// The letter `text` marks as its mnemonic, in upper case; 0 when it marks none.
int mnemonicLetter(const std::string& text);

} // namespace sdui
