#pragma once
// Thumbnail and conversion functions of the image toolkit: open the reduced image a TIFF or JPEG
// file carries, make an 80 x 60 thumbnail of an image and store it in the image's own file, embed
// a given small image into an image's file, and open any image file as a BMP image in memory.
// They work through the image classes and, for making thumbnails and bitmaps, the converters of
// the image processing library; they live in their own library (scandesk_thumbnails) above both.
// Embedding a given thumbnail needs no converter: EmbedThumbnail has a library of its own
// (scandesk_thumbnail_embed) below the converters, which store their thumbnails through it.

#include <cstdint>

#include "scandesk/imgproc/ThumbnailEmbed.h"

class CComFile;
class CComImage;

/// Progress callback of the converters: (done, total, user value); 0 cancels (thrown as 1).
using ThumbnailProgressProc = int (*)(int done, int total, int user);

/// The reduced image the file carries (a later TIFF page whose NewSubfileType has bit 0 set, or a
/// JPEG-coded JFIF extension thumbnail), or null when there is none or anything fails. The image
/// does not own `file`; the caller owns the image. `wantPalette` 1 gives an RGB result a
/// 256-colour palette computed from its pixels.
CComImage* OpenThumbnailImage(CComFile* file, int wantPalette);
/// Makes a thumbnail no larger than 80 x 60 of `image`, stores it in `image`'s file and returns it
/// (the caller owns it); null for JPEG images without a JFIF APP0 segment and for image types 4 to
/// 6. A positive `padSize` pads a JPEG thumbnail's data with 0xFF bytes up to that size. Failures
/// pass on (-3499 for a type without a thumbnail class, 1 when the callback cancels).
CComImage* MakeThumbnailImage(CComImage* image, ThumbnailProgressProc callback, int user, int32_t padSize);
/// The file (mode 0) or its thumbnail (mode 1) as a BMP image in memory (the caller owns it), or
/// null when nothing could be opened. JPEG files on disk are read from a memory copy.
CComImage* OpenImageAsBitmap(CComFile* file, int mode, ThumbnailProgressProc callback, int user);
