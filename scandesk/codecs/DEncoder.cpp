/*
 * Gives derived encoders neutral defaults: coding is refused, while the other calls succeed
 * without work.
 */
#include "scandesk/codecs/DEncoder.h"

int DEncoder::Encode(unsigned char*, int, int) {
    return -1;
}

int DEncoder::Finish(unsigned char*, int, int) {
    return 0;
}

bool DEncoder::Reset() {
    return true;
}

bool DEncoder::Release() {
    return true;
}
