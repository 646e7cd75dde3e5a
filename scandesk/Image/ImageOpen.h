#pragma once
// Opening images from files: type detection from the first bytes and the image object that
// reads a file.

#include <cstdint>

class CComFile;
class CComImage;

/// The image type of the file's bytes at `offset` (SniffImageType of up to 12 bytes). The file
/// is read in host byte order and opened for reading for the time of the call when closed.
/// The file's failures pass on.
int SniffImageFile(CComFile* file, int32_t offset);
/// CComImage::Create(type) (a new object has no pixels to give a palette from). Throws -3499
/// for a type the factory does not make, 8 out of memory.
CComImage* CreateImageObject(int type, int wantPalette);
/// An image of the type that has read its header from the file (the caller owns it; it owns
/// the file object). With wantPalette 1 an RGB image gets a 256-colour palette computed from
/// its pixels. On a failure the image is destroyed, the file object is left to the caller and the
/// failure passes on.
CComImage* OpenImage(CComFile* file, int type, int wantPalette);
/// OpenImage with the type detected from the file's first bytes.
CComImage* OpenImageFile(CComFile* file, int wantPalette);
