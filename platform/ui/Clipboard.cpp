// The clipboard: the program's own, or the desktop's through the hook the presenter's library
// installs. Edits hold lines ended by "\r\n"; the desktop's programs by "\n".

#include "platform/ui/clipboard.h"

#include <mutex>
#include <string>

namespace {

struct Clipboard {
    std::mutex lock;
    bool hooked = false;
    SdClipboardHook hook{};
    std::string own;
};

Clipboard& clipboard() {
    static auto* board = new Clipboard(); // outlives the windows that still paste at exit
    return *board;
}

Clipboard& primary() {
    static auto* board = new Clipboard();
    return *board;
}

// "\r\n" and a lone "\r" or "\n" become the line end of `end`.
std::string withLineEnds(const std::string& text, const char* end) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

void install(Clipboard& board, const SdClipboardHook* hook) {
    std::lock_guard<std::mutex> guard(board.lock);
    board.hooked = hook != nullptr && hook->get != nullptr && hook->set != nullptr;
    board.hook = board.hooked ? *hook : SdClipboardHook{};
    board.own.clear();
}

std::string textOf(Clipboard& board) {
    std::lock_guard<std::mutex> guard(board.lock);
    if (!board.hooked)
        return board.own;
    char* text = board.hook.get();
    if (text == nullptr)
        return std::string();
    std::string out = withLineEnds(text, "\r\n");
    if (board.hook.release != nullptr)
        board.hook.release(text);
    return out;
}

bool setText(Clipboard& board, const std::string& text) {
    std::lock_guard<std::mutex> guard(board.lock);
    if (!board.hooked) {
        board.own = withLineEnds(text, "\r\n");
        return true;
    }
    return board.hook.set(withLineEnds(text, "\n").c_str()) != 0;
}

} // namespace

extern "C" void SdSetClipboardHook(const SdClipboardHook* hook) {
    install(clipboard(), hook);
}

extern "C" void SdSetPrimarySelectionHook(const SdClipboardHook* hook) {
    install(primary(), hook);
}

namespace sdui {

std::string clipboardText() {
    return textOf(clipboard());
}

bool setClipboardText(const std::string& text) {
    return setText(clipboard(), text);
}

std::string primaryText() {
    return textOf(primary());
}

bool setPrimaryText(const std::string& text) {
    return setText(primary(), text);
}

} // namespace sdui
