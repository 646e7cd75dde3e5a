// The scan-server answer parsers over arbitrary answers. Input: byte 0 picks the command whose answer
// is parsed, the rest is the answer. The parser never reads past the answer, keeps every name within a
// line's length, tells a text answer cut inside its last line, fails one with an overlong line, and,
// for an image answer, stops right after the key that starts the image data.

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
    }
    if (kind == Hook::GetImage)
        return 0;
    // A text answer with a line past 4096 bytes (its "\r\n" aside) is malformed and is not read on
    // past that line; any other is read whole, and counts as cut off exactly when its last line has
    // no line feed.
    bool overlong = false;
    for (std::size_t start = 0; start < answer.size() && !overlong;) {
        std::size_t end = answer.find('\n', start);
        if (end == std::string::npos)
            end = answer.size();
        std::size_t length = end - start;
        if (length > 0 && answer[end - 1] == '\r')
            --length;
        overlong = length > 4096;
        start = end + 1;
    }
    if (overlong) {
        require(r.malformed);
        return 0;
    }
    require(r.consumed == answer.size());
    require(r.cutOff == (!answer.empty() && answer.back() != '\n'));
    return 0;
}
