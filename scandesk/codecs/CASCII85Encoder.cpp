#include "scandesk/codecs/CASCII85Encoder.h"

#include "scandesk/Common/CComFile.h"

CASCII85Encoder::CASCII85Encoder(CComFile* file) : m_file(file) {}

CASCII85Encoder::~CASCII85Encoder() = default;

void CASCII85Encoder::PutGroup(int bytes) {
    uint32_t value = (static_cast<uint32_t>(m_group[0]) << 24) | (static_cast<uint32_t>(m_group[1]) << 16) |
                     (static_cast<uint32_t>(m_group[2]) << 8) | m_group[3];
    int count;
    if (bytes == 4 && value == 0) {
        m_out[0] = 'z';
        count = 1;
    } else {
        for (int i = 4; i >= 0; --i) {
            m_out[i] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        count = bytes + 1;
    }
    m_file->Write(m_out, static_cast<uint32_t>(count));
    m_lineLength += count;
    if (m_lineLength > 71) {
        m_file->Write("\n", 1);
        m_lineLength = 0;
    }
}

void CASCII85Encoder::Write(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        m_group[m_fill++] = data[i];
        if (m_fill == 4) {
            // Emptied before the group goes out: a write that fails leaves an encoder that can
            // take further bytes (the JPEG library keeps coding after a failed byte).
            m_fill = 0;
            PutGroup(4);
        }
    }
}

void CASCII85Encoder::Finish() {
    if (m_file == nullptr) {
        return;
    }
    if (m_fill > 0) {
        for (int i = m_fill; i < 4; ++i) {
            m_group[i] = 0;
        }
        const int bytes = m_fill;
        m_fill = 0;
        PutGroup(bytes); // a partial group is never 'z'
    }
    m_file->Write("~>", 2);
    m_file = nullptr;
}
