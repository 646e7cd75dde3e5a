/*
 * Turns the bytes of JPEG marker segments into records, starting behind the marker code. Three
 * small input helpers do the reading and report a short read as false, which each segment reader
 * passes on to its caller. Quantisation and Huffman segments are read in two layers: a segment is
 * split into tables, and an array class collects the segments. Those array classes build their
 * slot arrays on the first request and keep them, so the segments have to be read before the
 * arrays are asked for.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkers.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

// `out` changes only on success, so callers may pass an uninitialised variable as long as they
// stop on false.
bool RstJPEGSegmentInput::u8(InputStorage* s, int& out)
{
    uint8_t b;
    if (s->read(&b, 1) != 1) {
        return false;
    }
    out = b;
    return true;
}

bool RstJPEGSegmentInput::u16(InputStorage* s, int& out)
{
    uint8_t b[2];
    if (s->read(b, 2) != 2) {
        return false;
    }
    // JPEG stores the high byte first: 0x01 0x2C gives 1 * 256 + 44 = 300.
    out = b[0] << 8 | b[1];
    return true;
}

bool RstJPEGSegmentInput::bytes(InputStorage* s, uint8_t* out, int32_t n)
{
    // Nothing to read counts as success and the storage is not touched; empty payloads and Huffman
    // code lengths without values depend on this.
    return n <= 0 || s->read(out, n) == n;
}

using In = RstJPEGSegmentInput;

bool RstReadJPEGMarkerFrameHeader::read(InputStorage* storage, int code)
{
    // Kept even when the read fails; it tells which kind of SOF the fields belong to.
    marker = code;
    if (!In::u16(storage, Lf) || !In::u8(storage, P) || !In::u16(storage, Y) || !In::u16(storage, X) ||
        !In::u8(storage, Nf)) {
        return false;
    }
    // Nf sizes the component list next, so its range is settled first. Three components mean nine
    // more bytes.
    if ((P != 8 && P != 12) || Nf == 0 || Nf > 4) {
        return false;
    }
    components.assign(static_cast<size_t>(Nf), FrameComponent());
    for (auto& c : components) {
        int id, hv, tq;
        if (!In::u8(storage, id) || !In::u8(storage, hv) || !In::u8(storage, tq)) {
            return false;
        }
        c.Ci = static_cast<uint8_t>(id);
        c.HiVi = static_cast<uint8_t>(hv);
        // The number of the quantisation table this component uses.
        c.Tqi = static_cast<uint8_t>(tq);
    }
    return true;
}

bool RstReadJPEGMarkerScanHeader::read(InputStorage* storage)
{
    if (!In::u16(storage, Ls) || !In::u8(storage, Ns) || Ns > 4) {
        return false;
    }
    // Sized from Ns, which is known to be at most 4 here; old components of an earlier read are
    // replaced.
    components.assign(static_cast<size_t>(Ns), ScanComponent());
    bool accepted = true;
    for (auto& c : components) {
        int id, t;
        if (!In::u8(storage, id) || !In::u8(storage, t)) {
            return false;
        }
        c.Csj = static_cast<uint8_t>(id);
        c.TdjTaj = static_cast<uint8_t>(t);
        accepted = accepted && (t >> 4) < 4 && (t & 15) < 4;
    }
    if (!In::u8(storage, Ss) || !In::u8(storage, Se) || !In::u8(storage, AhAl)) {
        return false;
    }
    // A baseline scan has Ss 0, Se 63 and AhAl 0 and passes. Se below Ss would be an empty band of
    // coefficients. Ah is the high nibble, so 0xD0 passes with 13 and 0xE0 fails with 14.
    return accepted && Ss <= 63 && Se >= Ss && Se <= 63 && (AhAl >> 4) <= 13;
}

int RstReadJPEGMarkerQuantizationTable::read_table(InputStorage* storage, QTableData& table)
{
    // Remembered so that a failed table leaves the storage at its first byte, even after some of
    // it was consumed.
    const int32_t start = storage->tell();
    int pt;
    bool ok = In::u8(storage, pt);
    int used = 0;
    if (ok) {
        table.PqTq = pt;
        if ((pt >> 4) == 0) {
            table.values16.clear();
            table.values8.assign(64, 0);
            ok = In::bytes(storage, table.values8.data(), 64);
            used = 65;
        } else if ((pt >> 4) == 1) {
            table.values8.clear();
            table.values16.assign(64, 0);
            uint8_t raw[128];
            ok = In::bytes(storage, raw, 128);
            for (int k = 0; ok && k < 64; ++k) {
                // Two bytes make an entry, high byte first, and entry k comes from raw bytes 2k
                // and 2k + 1. The entries keep the order of the stream, which JPEG defines as
                // zigzag.
                table.values16[static_cast<size_t>(k)] = static_cast<uint16_t>(raw[2 * k] << 8 | raw[2 * k + 1]);
            }
            used = 129;
        } else {
            // A precision nibble above 1 gives no known entry size, so the end of the table cannot
            // be found.
            ok = false;
        }
    }
    if (!ok) {
        storage->seek(start);
        return 0;
    }
    return used;
}

bool RstReadJPEGMarkerQuantizationTable::read(InputStorage* storage)
{
    if (!In::u16(storage, Lq)) {
        return false;
    }
    tables.clear();
    int used = 0;
    // A length of 2 skips the loop and is accepted with no tables; 0 or 1 makes the target
    // negative, so the last comparison fails.
    while (used < Lq - 2) {
        QTableData t;
        const int n = read_table(storage, t);
        if (n == 0) {
            // Tables read before the bad one stay in `tables`, but the false result keeps the
            // array class from storing the record.
            return false;
        }
        tables.push_back(std::move(t));
        used += n;
    }
    return used == Lq - 2;
}

int RstReadJPEGMarkerHuffmanTable::read_table(InputStorage* storage, HuffmanTableData& table)
{
    const int32_t start = storage->tell();
    int tc;
    table.counts.assign(16, 0);
    // The 16 counts come first because they tell how many value bytes follow for each code length.
    if (!In::u8(storage, tc) || !In::bytes(storage, table.counts.data(), 16)) {
        storage->seek(start);
        return 0;
    }
    table.TcTh = tc;
    table.values.assign(16, std::vector<uint8_t>());
    int used = 17;
    for (int i = 0; i < 16; ++i) {
        auto& list = table.values[static_cast<size_t>(i)];
        // The count is a single byte, so a list has at most 255 values.
        list.assign(table.counts[static_cast<size_t>(i)], 0);
        if (!In::bytes(storage, list.data(), static_cast<int32_t>(list.size()))) {
            storage->seek(start);
            return 0;
        }
        used += static_cast<int>(list.size());
    }
    return used;
}

bool RstReadJPEGMarkerHuffmanTable::read(InputStorage* storage)
{
    if (!In::u16(storage, Lh)) {
        return false;
    }
    tables.clear();
    int used = 0;
    // One segment may carry several tables, often DC and AC together. With 12 and 162 values they
    // use 29 and 179 bytes, so Lh is 2 + 29 + 179 = 210.
    while (used < Lh - 2) {
        HuffmanTableData t;
        const int n = read_table(storage, t);
        if (n == 0) {
            return false;
        }
        tables.push_back(std::move(t));
        used += n;
    }
    return used == Lh - 2;
}

bool RstReadJPEGMarkerQuantizationTableArray::read(InputStorage* storage)
{
    std::unique_ptr<RstReadJPEGMarkerQuantizationTable> record(new (std::nothrow) RstReadJPEGMarkerQuantizationTable);
    if (!record) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadJPEGMarkerQuantizationTableArray::read()");
        return false;
    }
    // The record is dropped on failure, so `records` holds only segments that were read to their
    // stated length.
    if (!record->read(storage)) {
        return false;
    }
    records.push_back(std::move(record));
    return true;
}

RstCountedHandle<RstJPEGQTableArray> RstReadJPEGMarkerQuantizationTableArray::tables()
{
    // The build runs once. An empty handle is the answer for a stream without DQT, which callers
    // use to tell that tables must come from elsewhere.
    if (!table_array && !records.empty()) {
        RstCountedHandle<RstJPEGQTableArray> array(new (std::nothrow) RstJPEGQTableArray(4));
        if (!array) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadJPEGMarkerQuantizationTableArray::tables()");
            return array;
        }
        for (const auto& record : records) {
            for (const auto& t : record->tables) {
                // The low nibble is the table number and the high one the precision, so 0x12 fills
                // slot 2.
                const int tq = t.PqTq & 15;
                if (tq >= 4) {
                    RstEnvironment::instance()->report(this, INVALID_CODE,
                                                       "RstReadJPEGMarkerQuantizationTableArray::tables()");
                    continue;
                }
                array->slots[static_cast<size_t>(tq)] = RstCountedHandle<RstJPEGQTable>(t.quantization_table());
            }
        }
        // Stored after all the slots are filled, so table_array never refers to a half-built
        // array.
        table_array = array;
    }
    return table_array;
}

bool RstReadJPEGMarkerHuffmanTableArray::read(InputStorage* storage)
{
    std::unique_ptr<RstReadJPEGMarkerHuffmanTable> record(new (std::nothrow) RstReadJPEGMarkerHuffmanTable);
    if (!record) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadJPEGMarkerHuffmanTableArray::read()");
        return false;
    }
    if (!record->read(storage)) {
        return false;
    }
    // Ownership moves into the list; `record` is empty from here on.
    records.push_back(std::move(record));
    return true;
}

void RstReadJPEGMarkerHuffmanTableArray::make_huffman_tables()
{
    // Both arrays are set together below, so finding either one means that the work is done.
    if (dc || ac || records.empty()) {
        return;
    }
    // Both arrays are made even if the stream defines only one class. A non-empty handle therefore
    // tells that a DHT segment was read, not that a slot is filled.
    RstCountedHandle<RstHuffmanTableArray> newDc(new (std::nothrow) RstHuffmanTableArray(4));
    RstCountedHandle<RstHuffmanTableArray> newAc(new (std::nothrow) RstHuffmanTableArray(4));
    if (!newDc || !newAc) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstReadJPEGMarkerHuffmanTableArray::make_huffman_tables()");
        return;
    }
    for (const auto& record : records) {
        for (const auto& t : record->tables) {
            const int th = t.TcTh & 15;
            if (th >= 4) {
                continue;
            }
            RstCountedHandle<RstHuffmanTable> table(t.huffman_table());
            (t.TcTh > 15 ? newAc : newDc)->slots[static_cast<size_t>(th)] = table;
        }
    }
    dc = newDc;
    ac = newAc;
}

RstCountedHandle<RstHuffmanTableArray> RstReadJPEGMarkerHuffmanTableArray::dc_tables()
{
    // The first call to either getter builds both arrays; later calls only hand out the kept
    // handle.
    make_huffman_tables();
    return dc;
}

RstCountedHandle<RstHuffmanTableArray> RstReadJPEGMarkerHuffmanTableArray::ac_tables()
{
    make_huffman_tables();
    return ac;
}

bool RstReadJPEGMarkerApplicationArray::read(InputStorage* storage, int code)
{
    std::unique_ptr<RstJPEGMarkerPayload> record(new (std::nothrow) RstJPEGMarkerPayload(0xFFE0));
    if (!record) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadJPEGMarkerApplicationArray::read()");
        return false;
    }
    // Tells APP0 from APP14 and the rest, since all the segments share one list.
    record->marker = code;
    if (!In::u16(storage, record->length) || record->length < 2) {
        return false;
    }
    // The payload excludes the two length bytes: a length of 16 gives 14 bytes.
    record->payload.assign(static_cast<size_t>(record->length - 2), 0);
    if (!In::bytes(storage, record->payload.data(), record->length - 2)) {
        return false;
    }
    segments.push_back(std::move(record));
    return true;
}

bool RstReadJPEGMarkerComment::read(InputStorage* storage)
{
    // The check keeps the size in assign() from going negative; a length of exactly 2 is a valid
    // empty comment.
    if (!In::u16(storage, length) || length < 2) {
        return false;
    }
    payload.assign(static_cast<size_t>(length - 2), 0);
    return In::bytes(storage, payload.data(), length - 2);
}

bool rst_read_jpeg_restart_interval(InputStorage* storage, RstJPEGMarkerRestartInterval& record)
{
    // Both fields are overwritten by each DRI segment, so the last one read before the scan holds.
    return In::u16(storage, record.Lr) && In::u16(storage, record.Ri);
}
