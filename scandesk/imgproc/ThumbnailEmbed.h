#pragma once
// Storing a small image in another image's own file as its reduced image: a further TIFF page
// (NewSubfileType 1, chained from the page last read or written) or a JPEG-coded JFIF extension
// thumbnail of a JPEG-coded image.

class CComImage;

/// Writes `thumbnail`'s pixels into `image`'s file as its reduced image (a further TIFF page with
/// NewSubfileType 1, chained from the last page read, or a JPEG-coded JFIF extension) and returns
/// the image object that wrote them (the caller owns it); null for image types 4, 5 and 6.
CComImage* EmbedThumbnail(CComImage* image, CComImage* thumbnail);
/// Stores the thumbnail with the image in the image's own file (EmbedThumbnail); answers the image
/// object that wrote it (the caller deletes it), or null for image types 4 to 6.
CComImage* ConvertImageFormat(CComImage* image, CComImage* thumbnail);
