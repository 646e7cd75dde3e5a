#pragma once

// In-memory records of JPEG marker segments (ITU-T T.81 Annex B), filled by the marker readers. Field
// names are those of the standard.

#include "compactpdf/rst/framework/RstHuffmanTable.h"
#include "compactpdf/rst/jpeg/RstJPEGQTable.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Base of the marker records: the 16-bit marker code.
class RstJPEGMarker {
public:
    explicit RstJPEGMarker(int code) : marker(code) {}
    virtual ~RstJPEGMarker() = default;
    int marker;
};

/// SOFn.
class RstJPEGMarkerFrameHeader : public RstJPEGMarker {
public:
    class FrameComponent {
    public:
        virtual ~FrameComponent() = default;
        uint8_t Ci = 0;
        uint8_t Tqi = 0;
        uint8_t HiVi = 0; ///< Hi in the high, Vi in the low four bits
    };
    RstJPEGMarkerFrameHeader() : RstJPEGMarker(0xFFC0) {}
    int Lf = 0;
    int P = 0;
    int X = 0;
    int Y = 0;
    int Nf = 0;
    std::vector<FrameComponent> components;
};

/// SOS.
class RstJPEGMarkerScanHeader : public RstJPEGMarker {
public:
    class ScanComponent {
    public:
        virtual ~ScanComponent() = default;
        uint8_t Csj = 0;
        uint8_t TdjTaj = 0;
    };
    RstJPEGMarkerScanHeader() : RstJPEGMarker(0xFFDA) {}
    int Ls = 0;
    int Ns = 0;
    int Ss = 0;
    int Se = 0;
    int AhAl = 0;
    std::vector<ScanComponent> components;
};

/// DHT: one or more tables.
class RstJPEGMarkerHuffmanTable : public RstJPEGMarker {
public:
    class HuffmanTableData {
    public:
        int TcTh = 0;
        std::vector<uint8_t> counts;              ///< L1 to L16
        std::vector<std::vector<uint8_t>> values; ///< the symbols of each length
        /// A new table of its counts and values, owned by the caller; null after a report of -1.
        RstHuffmanTable* huffman_table() const;
    };
    RstJPEGMarkerHuffmanTable() : RstJPEGMarker(0xFFC4) {}
    int Lh = 0;
    std::vector<HuffmanTableData> tables;
};

/// DQT: one or more tables.
class RstJPEGMarkerQuantizationTable : public RstJPEGMarker {
public:
    class QTableData {
    public:
        int PqTq = 0;
        std::vector<uint8_t> values8;   ///< 64 or empty, zig-zag order
        std::vector<uint16_t> values16; ///< 64 or empty, zig-zag order
        /// The table in natural order; null without values (no report) or after a report of -1.
        RstJPEGQTable* quantization_table() const;
    };
    RstJPEGMarkerQuantizationTable() : RstJPEGMarker(0xFFDB) {}
    int Lq = 0;
    std::vector<QTableData> tables;
};

/// DRI.
class RstJPEGMarkerRestartInterval : public RstJPEGMarker {
public:
    RstJPEGMarkerRestartInterval() : RstJPEGMarker(0xFFDD) {}
    int Lr = 0;
    int Ri = 0;
};

/// DNL.
class RstJPEGMarkerNumberOfLines : public RstJPEGMarker {
public:
    RstJPEGMarkerNumberOfLines() : RstJPEGMarker(0xFFDC) {}
    int Ld = 0;
    int NL = 0;
};

/// COM and APPn: the length field and the bytes after it.
class RstJPEGMarkerPayload : public RstJPEGMarker {
public:
    explicit RstJPEGMarkerPayload(int code) : RstJPEGMarker(code) {}
    int length = 0;
    std::vector<uint8_t> payload;
};
