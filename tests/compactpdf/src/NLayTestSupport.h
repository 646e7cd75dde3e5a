#pragma once
// Helpers of the segmentation library's tests: message capture, a recovery point
// around calls below the entry points, and parsing from text.

#include "compactpdf/src/SState.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace nlaytest {

/// Collects the texts of one message function.
struct Messages {
    std::vector<std::string> texts;
    bool Contains(const std::string& part) const {
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string All() const {
        std::string all;
        for (const std::string& t : texts)
            all += t;
        return all;
    }
};

inline void Collect(void* value, const char* text) {
    static_cast<Messages*>(value)->texts.emplace_back(text);
}

/// A root context whose messages go to `errors` and `infos`.
inline SState* NewContext(Messages& errors, Messages& infos) {
    return SState_Create(static_cast<int>(sizeof(SState)), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, Collect, &errors, Collect, &infos, 0);
}

/// Runs f with a recovery point armed in ctx; false when the error exit was taken.
template <class F> bool Guarded(SState* ctx, F f) {
    SStateRecovery recovery;
    SStateRecovery* saved = ctx->recovery;
    ctx->recovery = &recovery;
    bool ok = true;
    try {
        f();
    } catch (const SStateExit&) {
        ok = false;
    }
    ctx->recovery = saved;
    return ok;
}

/// An open stream over a copy of text (closed by the caller).
inline FILE* TextFile(const std::string& text) {
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

} // namespace nlaytest
