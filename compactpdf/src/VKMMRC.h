#pragma once
// Service interface of the N-layer segmentation library: one page in (three 8-bit
// samples of sYCC or one 8-bit luminance), one JPEG background and N bilevel T.6
// layers, each painted in one colour, out. Every entry point returns 1 on success
// and 0 on failure; failures inside the library never escape as exceptions.

#include "compactpdf/src/SState.h"

#include <cstdio>

struct VKMPlaneFormat {
    int samples;
    int bits[8];
    int lineBytes[8];
    int width;
    int height;
    int interleave;  // 0 sample rows per pixel row, 1 pixel-interleaved, 2 sample planes, 3 coded
    int compression; // 0 none, 1 JPEG, 3 T.6
    int photometry;
    void* spare;
};

/// The rows of an uncompressed page plane handed over one at a time instead of in one buffer (a
/// pixel-interleaved plane, or one of a single sample): row(user, y) answers row y as the plane's format
/// lays out one row, valid until the next call. The library asks for rows 0 to height - 1, each once and
/// in order; a null answer ends the run as a failure.
struct VKMRowSource {
    const unsigned char* (*row)(void* user, int y);
    void* user;
};

struct VKMPlane {
    VKMPlane* next;
    int kind; // 1 image, 3 colour through the plane's own mask
    int left;
    int top;
    int width;
    int height;
    unsigned char* data;
    int length;
    VKMPlaneFormat* format;
    int values[3];
    void* spare;
    int photometry;
    int secondValues[3];
    void* secondSpare;
    int secondPhotometry;
    VKMPlaneFormat* secondFormat;
    const VKMRowSource* rows; // an input plane's rows on request (data then unused), or null
};

struct VKMImage {
    char* name;
    VKMPlane* planes;
    int count;
    int width;
    int height;
    double xResolution;
    double yResolution;
};

/// Text-only message sink of the service interface; null drops the texts.
using VKMMessageFn = void (*)(const char* text);

/// Creates the service context and loads the parameters of the element "NLAY" from the
/// open parameter file (not closed). 1 with *out set on success. A failure while
/// parsing or loading destroys the context (*out null); a file without "NLAY" leaves a
/// usable, unconfigured context in *out and returns 0.
int VKMMRC_ServiceInit(SMallocFn m1, SCallocFn c1, SReallocFn r1, SFreeFn f1, SMallocFn m0, SCallocFn c0,
                       SReallocFn r0, SFreeFn f0, VKMMessageFn message1, VKMMessageFn message2,
                       int debugLevel, FILE* parameterFile, SState** out);
/// New image with an empty plane list; the name is copied (null stays null).
int VKMMRC_CreateImage(SState* ctx, const char* name, int width, int height, double xResolution,
                       double yResolution, VKMImage** out);
/// Appends a plane and its format record; data is stored without copying.
int VKMMRC_AddPlane(SState* ctx, VKMImage* image, int kind, int left, int top, int width, int height,
                    const int values[3], void* spare, int photometry, const int secondValues[3],
                    void* secondSpare, int secondPhotometry, unsigned char* data, int length, int samples,
                    int ignored1, int ignored2, int bits, int lineBytes, int formatWidth, int formatHeight,
                    int interleave, int compression, int formatPhotometry);
/// Segments the page of the input's first plane; *out receives the background plane
/// and the colour layers, owned by ctx. 0 (and *out null) on failure, with nothing of
/// the run left allocated.
int VKMMRC_Process(SState* ctx, int reserved1, int reserved2, VKMImage* input, VKMImage** out);
/// Frees the image, its planes and formats and, with freeData, the plane data; clears
/// the caller's pointer. Always 1.
int VKMMRC_FreeImage(SState* ctx, VKMImage** image, int freeData);
/// Frees the parameter arrays and destroys the context; clears the caller's pointer.
int VKMMRC_ServiceEnd(SState** ctx);
