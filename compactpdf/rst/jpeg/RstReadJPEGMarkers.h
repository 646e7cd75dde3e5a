#pragma once

// Readers of the JPEG marker segments kept by the JPEG header. Each reader is given the storage
// positioned after the marker and reads big-endian fields.

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"
#include "compactpdf/rst/jpeg/RstJPEGTables.h"

#include <memory>
#include <vector>

/// Big-endian fields of a storage.
class RstJPEGSegmentInput {
public:
    static bool u8(InputStorage* s, int& out);
    static bool u16(InputStorage* s, int& out);
    static bool bytes(InputStorage* s, uint8_t* out, int32_t n);
};

/// SOFn: Lf, P, Y, X, Nf and the components. Refuses P other than 8 and 12 and Nf of 0 or above 4.
class RstReadJPEGMarkerFrameHeader : public RstJPEGMarkerFrameHeader {
public:
    bool read(InputStorage* storage, int marker);
};

/// SOS: Ls, Ns (at most 4), components with Td and Ta below 4, Ss <= Se <= 63, Ah <= 13.
class RstReadJPEGMarkerScanHeader : public RstJPEGMarkerScanHeader {
public:
    bool read(InputStorage* storage);
};

/// DQT: tables until the length is used exactly.
class RstReadJPEGMarkerQuantizationTable : public RstJPEGMarkerQuantizationTable {
public:
    /// One table: the bytes consumed (65 or 129), or 0 with the position restored.
    static int read_table(InputStorage* storage, QTableData& table);
    bool read(InputStorage* storage);
};

/// DHT: tables until the length is used exactly.
class RstReadJPEGMarkerHuffmanTable : public RstJPEGMarkerHuffmanTable {
public:
    /// One table: the bytes consumed (17 + the sum of the counts), or 0 with the position restored.
    static int read_table(InputStorage* storage, HuffmanTableData& table);
    bool read(InputStorage* storage);
};

/// Every DQT segment of a stream, and the table array built from them on request.
class RstReadJPEGMarkerQuantizationTableArray {
public:
    bool read(InputStorage* storage);
    /// Slot Tq of a four-slot array holds the last table numbered Tq; empty without DQT. A Tq of 4 or more
    /// reports -4 "RstReadJPEGMarkerQuantizationTableArray::tables()".
    RstCountedHandle<RstJPEGQTableArray> tables();

    std::vector<std::unique_ptr<RstReadJPEGMarkerQuantizationTable>> records;
    RstCountedHandle<RstJPEGQTableArray> table_array;
};

/// Every DHT segment of a stream, and the DC and AC arrays built from them on request.
class RstReadJPEGMarkerHuffmanTableArray {
public:
    bool read(InputStorage* storage);
    void make_huffman_tables();
    RstCountedHandle<RstHuffmanTableArray> dc_tables();
    RstCountedHandle<RstHuffmanTableArray> ac_tables();

    std::vector<std::unique_ptr<RstReadJPEGMarkerHuffmanTable>> records;
    RstCountedHandle<RstHuffmanTableArray> dc;
    RstCountedHandle<RstHuffmanTableArray> ac;
};

/// Every APPn segment, in stream order.
class RstReadJPEGMarkerApplicationArray {
public:
    bool read(InputStorage* storage, int marker);
    std::vector<std::unique_ptr<RstJPEGMarkerPayload>> segments;
};

/// COM.
class RstReadJPEGMarkerComment : public RstJPEGMarkerPayload {
public:
    RstReadJPEGMarkerComment() : RstJPEGMarkerPayload(0xFFFE) {}
    bool read(InputStorage* storage);
};

/// DRI: Lr and Ri.
bool rst_read_jpeg_restart_interval(InputStorage* storage, RstJPEGMarkerRestartInterval& record);
