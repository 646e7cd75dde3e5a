#pragma once
// A 256-colour palette that fits an image, by the colour quantiser.

#include "scandesk/Common/ComProgress.h"

class CComImage;
struct PaletteRecord;

/// Reads the whole image in bands of 32 rows, counts its colours and answers the quantiser's
/// palette (at most 256 entries; the caller owns it). Images of pixel types other than 7 and 8
/// are counted through their RGB form. The file is given a buffer and opened for reading for
/// the time of the call when it has none or is closed. Progress reports rows against twice the
/// image width; an answer of 0 throws 1. Out of memory throws 8; the image's failures pass on.
PaletteRecord* ComputeOptimalPalette(CComImage* image, ComProgressCallback progress, void* user);
