/*
 * Builds the default seeks from rewind, to_end and move, so a storage that supplies those can be
 * positioned absolutely.
 */
#include "compactpdf/rst/framework/InputStorage.h"

int32_t InputStorage::seek(int32_t pos) {
    if (rewind())
        return move(pos);
    return tell();
}

int32_t InputStorage::seek_from_end(int32_t d) {
    if (to_end())
        return move(d);
    return tell() - size();
}

bool InputStorage::at_end() {
    const int32_t n = size();
    return n == 0 || n == tell();
}
