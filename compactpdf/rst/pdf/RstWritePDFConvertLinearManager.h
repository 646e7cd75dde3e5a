#pragma once
#include "compactpdf/rst/pdf/RstLinearRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class OutputStorage;

/// The objects of an ordinary document as the first pass wrote it, and which of them belong to which page.
struct RstLinearSource {
    /// The whole ordinary document.
    std::string bytes;
    /// Offset of each object by number (index 0 unused; -1 for a number without object).
    std::vector<int64_t> offsets;
    /// Offset of the cross-reference table: the end of the last object.
    int64_t xref_position = 0;
    int info_number = 0;
    int catalog_number = 0;
    int pages_number = 0;
    /// For each page in order, the object numbers that belong to it, its page object first.
    std::vector<std::vector<int>> pages;
    /// For each page, the number of its content stream.
    std::vector<int> contents;
    /// Thumbnail objects (image and length) of all pages, in page order.
    std::vector<int> thumbnails;
    /// For each page, whether it has a thumbnail (the thumbnails above, two objects each, in that order).
    std::vector<bool> has_thumbnail;
};

/// Rewrites an ordinary document of this library as a linearised one (first-page section with its own
/// cross-reference section and trailer, catalog, primary hint stream and its length object, the first
/// page, the other pages, thumbnails, information dictionary and page tree, main cross-reference section).
/// The hint stream holds the page offset hint table, the shared object hint table (every object of the
/// first page a group of its own; the pages share nothing) and, when pages have thumbnails, the thumbnail
/// hint table (ISO 32000-1, Annex F). Every object is copied
/// with its references renumbered, so the lengths the hint tables give are those of the bytes written.
class RstWritePDFConvertLinearManager {
public:
    /// The planned file in memory; false (and out untouched) when the source is not as expected.
    static bool build(const RstLinearSource& source, std::string& out);
    /// The plan of the final file from the first pass's records: every entry of every page's and thumbnail's
    /// second group gets its number in the final file (pages 2 onwards from 1, then the thumbnails, then
    /// the first page after the information, page tree, linearisation dictionary and catalog), its
    /// references renumbered (the first pass's page tree pages_number becomes the final page tree; numbers
    /// of the same page's or thumbnail's entries their new numbers; others stay) and its length predicted
    /// from the digits that change: old length + digits(new) - digits(old) over its own number and its
    /// references. Each page's total length and object count, and each thumbnail's length, are set.
    static void plan(std::vector<RstLinearPageRecord>& pages,
                     std::vector<RstLinearThumbnailRecord>& thumbnails, int pages_number);
    /// build, then writes the result to storage; false when it could not be built or written.
    static bool write(const RstLinearSource& source, OutputStorage& storage);
};
