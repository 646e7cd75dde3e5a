#pragma once
// The clipboard edits cut, copy and paste through, and the primary selection they offer what is
// selected in them by and paste with the middle button. Without a display it is the program's own; while
// the presenter shows the program's windows on a desktop, its library installs a hook so that the
// desktop's clipboard serves, and text moves between this program and the others of the desktop.

#include <string>

extern "C" {

/// The desktop's clipboard, text in the desktop's form (UTF-8, lines ended by "\n"). `get` answers
/// text the hook's library allocated (handed back through `release`), or null when the desktop's
/// clipboard holds no text; `set` answers 0 when the desktop refused the text.
struct SdClipboardHook {
    char* (*get)(void);
    void (*release)(char* text);
    int (*set)(const char* text);
};

/// Installs the desktop's clipboard; null takes it away again (the program's own clipboard serves,
/// empty). The hook is copied.
void SdSetClipboardHook(const struct SdClipboardHook* hook);

/// The desktop's primary selection (the text last selected in any program, pasted by the middle
/// button), through a hook of the same form; null takes it away again (the program's own serves).
void SdSetPrimarySelectionHook(const struct SdClipboardHook* hook);
}

namespace sdui {

/// The clipboard's text as edits hold text (lines ended by "\r\n"); empty when it holds none.
std::string clipboardText();
/// Puts text on the clipboard; false when the desktop refused it.
bool setClipboardText(const std::string& text);
/// The primary selection's text as edits hold text; empty when it holds none.
std::string primaryText();
/// Offers text as the primary selection; false when the desktop refused it.
bool setPrimaryText(const std::string& text);

} // namespace sdui
