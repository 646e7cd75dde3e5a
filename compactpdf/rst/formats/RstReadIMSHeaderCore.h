#pragma once

#include "compactpdf/rst/formats/RstIMSHeader.h"
#include "compactpdf/rst/framework/DataInput.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <cstdint>
#include <string>
#include <vector>

/// The parse of an IMS/IMT page-record stream: a 28-byte head (magic ".imt" or ".ims", version 0x00010000,
/// page width and height, x and y resolution, page type), 96-byte object records and an 8-byte end record
/// (0xDEADFEED and the number of records including itself), all little-endian 32-bit words.
///
/// status() is 1 for a clean stream, 13 when a head or record field is out of range (reported, the record
/// kept), otherwise the negative status of the failure that ended the parse with failure_text() naming
/// where. The parse reports only the recoverable 13; the probe reports a failure.
class RstReadIMSHeaderCore : public RstPrivateHeader, public RstIMSHeader {
public:
    static constexpr uint32_t kMagicIMT = 0x746D692Eu; // ".imt" read little-endian
    static constexpr uint32_t kMagicIMS = 0x736D692Eu; // ".ims"
    static constexpr uint32_t kVersion = 0x00010000u;
    static constexpr int32_t kHeadBytes = 28;
    static constexpr int32_t kRecordBytes = 96;

    int32_t status() const { return m_status; }
    /// Where the parse failed ("RstReadIMSHeaderCore::init()", ...); empty unless status() is below 1.
    const std::string& failure_text() const { return m_failureText; }

    bool is_ims() const override { return m_head[0] == kMagicIMS; }
    uint32_t page_width() const override { return m_head[2]; }
    uint32_t page_height() const override { return m_head[3]; }
    uint32_t x_resolution() const override { return m_head[4]; }
    uint32_t y_resolution() const override { return m_head[5]; }
    uint32_t page_type() const override { return m_head[6]; }
    const std::vector<RstIMSRecord>& records() const override { return m_records; }

protected:
    explicit RstReadIMSHeaderCore(InputStorage* storage);

    /// Parses the stream from the storage's position; the derived constructor calls it once.
    void parse();
    /// Reads the placement part of a record (words 17 to 23); false after fail() when the words are cut.
    virtual bool read_placement(RstIMSRecord& record) = 0;
    /// A step before every record after the first.
    virtual void step_record() = 0;

    /// Ends the parse with status and the text a probe reports.
    void fail(int32_t status, const char* text);
    /// True when n more bytes are left in the record storage (the position is kept).
    bool bytes_left(int32_t n);
    bool read_word(uint32_t& out);

    InputStorage* m_storage;
    DataInput<InputStorage> m_in;

private:
    bool read_record(size_t count, bool& ended);
    void check_record(RstIMSRecord& record);
    void mark_recoverable();

    std::array<uint32_t, 7> m_head{};
    std::vector<RstIMSRecord> m_records;
    int32_t m_status = 1;
    std::string m_failureText;
};
