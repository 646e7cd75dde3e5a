#include "compactpdf/rst/framework/OutputStorage.h"

int32_t OutputStorage::seek(int32_t pos) {
    rewind();
    return move(pos);
}

int32_t OutputStorage::seek_from_end(int32_t d) {
    to_end();
    return move(d);
}
