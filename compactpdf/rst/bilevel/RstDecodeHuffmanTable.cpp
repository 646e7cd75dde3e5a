/*
 * Extends a copied code table with a direct lookup that is built at construction, can be rebuilt
 * at another width, and is deleted here unless marked as borrowed.
 */
#include "compactpdf/rst/bilevel/RstDecodeHuffmanTable.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstDecodeHuffmanTable::RstDecodeHuffmanTable(const RstHuffmanTable& table, int width, int invalid)
    : RstHuffmanTable(table), min_max(table) {
    // The result is not checked here: a failure leaves lookup_table null, which
    // RstDecodeCCITTTableState answers with ok() false.
    create_lut(width, invalid);
}

RstDecodeHuffmanTable::~RstDecodeHuffmanTable() {
    if (!lookup_table_borrowed) {
        delete lookup_table;
    }
}

bool RstDecodeHuffmanTable::create_lut(int width, int invalid) {
    if (width <= 0 || width > 16) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstDecodeHuffmanTable::create_lut()");
        return false;
    }
    if (!lookup_table_borrowed) {
        delete lookup_table;
    }
    // Cleared before the build, so a failed one leaves null instead of a pointer to the deleted
    // lookup.
    lookup_table = nullptr;
    lookup_table_borrowed = false;
    RstDecodeHuffmanLUT* lut =
        new (std::nothrow) RstDecodeHuffmanLUT(static_cast<unsigned>(width), *this, invalid);
    // The lookup's constructor reports its failures and returns, leaving entries empty.
    if (lut == nullptr || lut->entries.empty()) {
        delete lut;
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstDecodeHuffmanTable::create_lut()");
        return false;
    }
    lookup_table = lut;
    return true;
}
