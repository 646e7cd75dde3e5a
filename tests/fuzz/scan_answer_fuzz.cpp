// The scan-server answer parsers over arbitrary answers. Input: byte 0 picks the command whose answer
// is parsed, the rest is the answer. The parser never reads past the answer, keeps every name within a
// line's length, tells a text answer cut inside its last line, and, for an image answer, stops right
// after the key that starts the image data.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/netsource/core/ScannerAnswerHook.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    using Hook = CScannerHttpSessionTestHook;
    static CScannerHttpSession session(nullptr, CScannerHttpSession::kUserAgent, nullptr);
    const auto kind = static_cast<Hook::Kind>(data[0] % Hook::KindCount);
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Hook::Result r = Hook::Parse(session, kind, answer);
    require(r.parsed);
    require(r.consumed <= answer.size());
    for (const std::string& name : r.names)
        require(name.size() <= 4096);
    if (kind == Hook::GetImage && r.imageReached) {
        static const std::string kKey = "Y_IMAGE_DATA=";
        require(r.consumed >= kKey.size() &&
                answer.compare(r.consumed - kKey.size(), kKey.size(), kKey) == 0);
    } else {
        require(kind == Hook::GetImage || r.consumed == answer.size());
    }
    // A text answer counts as cut off exactly when its last line has no line feed.
    if (kind != Hook::GetImage)
        require(r.cutOff == (!answer.empty() && answer.back() != '\n'));
    return 0;
}
