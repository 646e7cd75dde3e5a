/*
 * Parses a record stream on construction and supplies the step that reads each record's matrix
 * placement.
 */
#include "compactpdf/rst/formats/RstReadIMTHeader.h"

#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>

RstReadIMTHeader::RstReadIMTHeader(InputStorage* storage) : RstReadIMSHeaderCore(storage) {
    // Started here because a virtual call made during the base constructor would not reach this
    // class's read_placement.
    parse();
}

bool RstReadIMTHeader::read_placement(RstIMSRecord& record) {
    // Seven words of 4 bytes each, words 17 to 23.
    if (!bytes_left(28)) {
        fail(IO_ERROR, "RstReadIMTHeader::set_position_and_ctm");
        return false;
    }
    for (size_t i = 17; i <= 23; ++i)
        read_word(record.words[i]);
    float* matrix[4] = {&record.a, &record.b, &record.c, &record.d};
    // Copies the bits without converting the value: word 0x3F800000 becomes 1.0f.
    for (size_t i = 0; i < 4; ++i)
        std::memcpy(matrix[i], &record.words[18 + i], sizeof(float));
    record.e = static_cast<int32_t>(record.words[22]);
    record.f = static_cast<int32_t>(record.words[23]);
    return true;
}
