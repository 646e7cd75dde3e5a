#include "netsource/core/CSourceStrings.h"

#include <dlfcn.h>

#include <vector>

#include "common/LanguageLibrary.h"

namespace {

bool loadFrom(HINSTANCE module, unsigned id, std::string* text) {
    if (module == nullptr)
        return false;
    // Texts of the table are short; a longer one is read again with room for all of it.
    std::vector<char> buffer(1024);
    for (;;) {
        int length = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
        if (length <= 0)
            return false;
        if (static_cast<size_t>(length) + 4 < buffer.size()) {
            text->assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 4);
    }
}

} // namespace

HINSTANCE CSourceStrings::Module() {
    // A module's handle is the address it is mapped at; this function lies in the source's own.
    static HINSTANCE module = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&CSourceStrings::Module), &info) == 0)
            return static_cast<HINSTANCE>(nullptr);
        return static_cast<HINSTANCE>(const_cast<void*>(info.dli_fbase));
    }();
    return module;
}

bool CSourceStrings::Load(unsigned id, std::string* text) {
    // The source's own language library (beside the module, named after its stem), found once.
    static HINSTANCE language = [] {
        HINSTANCE library = nullptr;
        LoadLanguageLibrary(Module(), FALSE, nullptr, &library, FALSE);
        return library;
    }();
    if (id > 0xFFFF)
        return false;
    return loadFrom(language, id, text) || loadFrom(Module(), id, text);
}

std::string CSourceStrings::Get(unsigned id) {
    std::string text;
    Load(id, &text);
    return text;
}
