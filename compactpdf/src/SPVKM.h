#pragma once
// Plane input of the segmentation pass, and the photometry codes and names that
// describe samples.

#include "compactpdf/src/SPBuf.h"
#include "compactpdf/src/VKMMRC.h"

struct JPEGCDecoder;

struct SPVKMReader {
    SPBuf* buf;
    VKMImage* image;
    JPEGCDecoder* decoder;
    SState* ctx;
};

/// Name of a photometry code ("UnknownPhotometry" for unlisted codes).
const char* SPVKM_PhotometryName(int code);
/// Samples per pixel of a photometry name (case-insensitive); 0 when unknown.
int SPVKM_PhotometrySamples(const char* name);
/// Canonical name of a photometry name into out (size bytes); false when it has none.
bool SPVKM_CanonicalName(const char* name, char* out, int size);

/// Opens the reader of the input's first plane with a ring of rowsKept rows.
SPVKMReader* SPVKM_OpenIn(SState* ctx, VKMImage* image, int rowsKept);
/// Row `row` of sample s; rows are read up to it first; rows outside give the edge row.
unsigned char* MltP_ReadRow(SPVKMReader* reader, int row, int s);
/// Closes the scan buffer. Returns null.
SPVKMReader* SPVKM_Close(SPVKMReader* reader);
