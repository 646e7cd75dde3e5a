// The profile (ini) functions over an arbitrary file: every read form with a buffer of the size the
// input picks (exactly as large as announced, so a write past it is caught), then a write.
// Input: byte 0 picks the section and key names the calls ask for, byte 1 the buffer size (1 to 64),
// the rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/Profile.h"
#include "tests/fuzz/ScratchFileFuzzSupport.h"

namespace {

const std::string& scratchFile() {
    static const std::string path = sdfuzz::makeScratchFile("sd_profile_fuzz_");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static const char* const kNames[] = {"Settings", "a", "", "\xE6\x97\xA5", " x ", "[", "k=v"};
    constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
    const char* section = kNames[data[0] % kNameCount];
    const char* key = kNames[(data[0] / kNameCount) % kNameCount];
    const std::string& file = scratchFile();
    const DWORD n = 1 + data[1] % 64;
    sdfuzz::writeFile(file, data + 2, size - 2);
    std::u16string wfile(file.begin(), file.end());
    std::u16string wsection(section, section + std::char_traits<char>::length(section));

    {
        std::vector<char> buffer(n);
        GetPrivateProfileSectionNamesA(buffer.data(), n, file.c_str());
        GetPrivateProfileStringA(section, nullptr, "", buffer.data(), n, file.c_str());
        GetPrivateProfileStringA(section, key, "default", buffer.data(), n, file.c_str());
        GetPrivateProfileSectionA(section, buffer.data(), n, file.c_str());
        std::vector<WCHAR> wbuffer(n);
        GetPrivateProfileStringW(nullptr, nullptr, u"", wbuffer.data(), n, wfile.c_str());
        GetPrivateProfileStringW(wsection.c_str(), nullptr, u"", wbuffer.data(), n, wfile.c_str());
        GetPrivateProfileStringW(wsection.c_str(), u"a", u"d", wbuffer.data(), n, wfile.c_str());
    }
    GetPrivateProfileIntA(section, key, 7, file.c_str());
    WritePrivateProfileStringA(section, key, "value", file.c_str());
    WritePrivateProfileStringA(section, nullptr, nullptr, file.c_str());
    return 0;
}
