#pragma once
// The display palette all image objects share (standard colour table 0), alive while any image is.

class CDIBPalette;

/// The shared palette, or null while no image object exists.
CDIBPalette* ComImage_SharedDisplayPalette();
