#include "scandesk/codecs/CPDFImagePipe.h"

#include <cstring>

#include "scandesk/codecs/CASCII85Encoder.h"

namespace {
const WCHAR kNoneW[] = {'n', 'o', 'n', 'e', 0};
} // namespace

CPDFImagePipe::CPDFImagePipe(CComFile* file, CASCII85Encoder* encoder) : m_file(file), m_encoder(encoder) {
    m_open = 1;
}

uint32_t CPDFImagePipe::RawRead(void*, uint32_t) {
    return 0;
}

uint32_t CPDFImagePipe::RawWrite(const void* buffer, uint32_t count) {
    if (m_encoder != nullptr) {
        m_encoder->Write(static_cast<const uint8_t*>(buffer), count);
    } else {
        m_file->Write(buffer, count);
    }
    m_count += count;
    return count;
}

int32_t CPDFImagePipe::RawTell() {
    return static_cast<int32_t>(m_count);
}
void CPDFImagePipe::RawSeek(int32_t, int) {}
int CPDFImagePipe::Exists() {
    return 1;
}
uint32_t CPDFImagePipe::SizeByName() {
    return m_count;
}
int CPDFImagePipe::FileType() {
    return 1;
}
void CPDFImagePipe::CopyNameA(char* destination) {
    std::strcpy(destination, "none");
}
void CPDFImagePipe::CopyNameW(WCHAR* destination) {
    std::memcpy(destination, kNoneW, sizeof kNoneW);
}
const WCHAR* CPDFImagePipe::NameW() {
    return kNoneW;
}
const char* CPDFImagePipe::NameA() {
    return "none";
}
void CPDFImagePipe::RenameA(const char*) {}
void CPDFImagePipe::RenameW(const WCHAR*) {}
void CPDFImagePipe::SetBufferSize(int32_t) {}
void* CPDFImagePipe::DataPtr() {
    return nullptr;
}
void* CPDFImagePipe::PositionPtr() {
    return nullptr;
}
