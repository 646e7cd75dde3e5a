/*
 * A single pass strips the marks and notes the mnemonic's offset, which the letter lookup then
 * reuses.
 */
#include "platform/ui/Mnemonics_internal.h"

#include <cctype>

namespace sdui {

MnemonicText parseMnemonic(const std::string& text) {
    MnemonicText out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            // The offset is taken before the push: "a&&b&c" becomes "a&bc" with mnemonic 3.
            if (text[i] != '&' && out.mnemonic == std::string::npos)
                out.mnemonic = out.text.size();
        }
        out.text.push_back(text[i]);
    }
    return out;
}

int mnemonicLetter(const std::string& text) {
    const MnemonicText parsed = parseMnemonic(text);
    if (parsed.mnemonic == std::string::npos)
        return 0;
    // toupper is undefined for negative values, hence the cast.
    return std::toupper(static_cast<unsigned char>(parsed.text[parsed.mnemonic]));
}

} // namespace sdui
