#pragma once
// The byte source of the PNG reader's libpng calls (C and C++ alike; no libpng header needed).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Where libpng's bytes come from: read answers how many of the n bytes asked for it put into out. Fewer
/// than n is a libpng error, raised in C once read has returned.
struct SdPngSource {
    int32_t (*read)(void* source, unsigned char* out, int32_t n);
    void* source;
};

#ifdef __cplusplus
}
#endif
