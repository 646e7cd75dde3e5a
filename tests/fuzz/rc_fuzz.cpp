// The resource compiler's parser over arbitrary script text; an #include answers a small header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rc/RcError.h"
#include "platform/rc/RcParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    try {
        sdrc::RcParser::parse(script,
                              [](const std::string&, int) { return std::string("#define IDC_X 100\n"); });
    } catch (const sdrc::RcError&) {
    }
    return 0;
}
