#pragma once
// ASCII base-85 encoder of PDF streams (PDF 1.2 reference, ASCII85Decode filter): groups of 4
// bytes become 5 characters '!'..'u', an all-zero group becomes 'z', lines break after they pass
// 71 characters, and the data ends with "~>".

#include <cstdint>

class CComFile;

class CASCII85Encoder {
public:
    explicit CASCII85Encoder(CComFile* file);
    virtual ~CASCII85Encoder();
    CASCII85Encoder(const CASCII85Encoder&) = delete;
    CASCII85Encoder& operator=(const CASCII85Encoder&) = delete;

    /// Encodes `length` bytes into the file.
    void Write(const uint8_t* data, uint32_t length);
    /// Writes a partial group (its n bytes as n + 1 characters) and the end mark "~>", then
    /// detaches from the file.
    void Finish();

private:
    void PutGroup(int bytes);

    CComFile* m_file;
    uint8_t m_group[4] = {};
    int m_fill = 0;
    int m_lineLength = 0;
    char m_out[5] = {};
};
