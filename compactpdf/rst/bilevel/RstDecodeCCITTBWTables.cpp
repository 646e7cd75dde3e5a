/*
 * Turns the shared CCITT code tables into lookup tables for decoding, one each for white runs,
 * black runs and modes. Each accessor owns a static handle and passes it to a common builder
 * together with its source table and lookup width. A filled handle is returned as it is, so the
 * work is done once, while a failed build leaves it empty and a later call starts over.
 */
#include "compactpdf/rst/bilevel/RstDecodeCCITTBWTables.h"

#include "compactpdf/rst/bilevel/RstCCITTBWTables.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {

RstCountedHandle<RstDecodeHuffmanTable>& build(RstCountedHandle<RstDecodeHuffmanTable>& handle,
                                               RstCountedHandle<RstHuffmanTable>& (*source)(), int width,
                                               int invalid, const char* text) {
    if (handle.get() == nullptr) {
        RstCountedHandle<RstHuffmanTable> table = source();
        if (table.get() != nullptr) {
            RstDecodeHuffmanTable* decoding =
                new (std::nothrow) RstDecodeHuffmanTable(*table.get(), width, invalid);
            // An object without its lookup array counts as a failed build; dropping it keeps a
            // handle that is not empty usable for lookups.
            if (decoding != nullptr && decoding->lookup_table == nullptr) {
                delete decoding;
                decoding = nullptr;
            }
            if (decoding != nullptr) {
                // The swap leaves fresh with the empty value that handle held, so its destruction
                // does not release the new table.
                RstCountedHandle<RstDecodeHuffmanTable> fresh(decoding);
                handle.swap(fresh);
            }
        }
    }
    // This also covers a source that gave no table, and it reports again on each call until a
    // build succeeds.
    if (handle.get() == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, text);
    }
    return handle;
}

} // namespace

RstCountedHandle<RstDecodeHuffmanTable>& RstDecodeCCITTBWTables::white_huffman_table(int invalid) {
    static RstCountedHandle<RstDecodeHuffmanTable> handle;
    return build(handle, &RstCCITTBWTables::mh_white_table, 12, invalid,
                 "RstDecodeCCITTBWTables::white_huffman_table()");
}

RstCountedHandle<RstDecodeHuffmanTable>& RstDecodeCCITTBWTables::black_huffman_table(int invalid) {
    static RstCountedHandle<RstDecodeHuffmanTable> handle;
    return build(handle, &RstCCITTBWTables::mh_black_table, 13, invalid,
                 "RstDecodeCCITTBWTables::black_huffman_table()");
}

RstCountedHandle<RstDecodeHuffmanTable>& RstDecodeCCITTBWTables::mode_huffman_table(int invalid) {
    static RstCountedHandle<RstDecodeHuffmanTable> handle;
    return build(handle, &RstCCITTBWTables::mr_mode_table, 7, invalid,
                 "RstDecodeCCITTBWTables::mode_huffman_table()");
}
