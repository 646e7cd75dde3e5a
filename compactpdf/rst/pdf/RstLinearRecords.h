#pragma once

#include <cstdint>
#include <vector>

/// One object of a page as the first linearisation pass wrote it: its number, the numbers it refers to (in
/// the order they appear in it) and its length in bytes (the file position after it minus the one before).
struct RstLinearObjectEntry {
    int32_t number = 0;
    std::vector<int32_t> references;
    int32_t length = 0;
};

/// The objects of one page, by kind: the page object, its content stream, the stream's length object, the
/// resources and a palette; the images (the page image or unmasked canvas images), each followed by its
/// length object; the masked images, each image and its length object then its mask; the stencils of
/// masked colours (masks and stencils state their length directly).
struct RstLinearObjectLists {
    std::vector<RstLinearObjectEntry> page_objects;
    std::vector<RstLinearObjectEntry> images;
    std::vector<RstLinearObjectEntry> masked_images;
    std::vector<RstLinearObjectEntry> stencils;
    bool has_thumbnail = false;

    /// Every entry, lists in the order above.
    std::vector<const RstLinearObjectEntry*> all() const {
        return collect<const RstLinearObjectEntry>(*this);
    }
    std::vector<RstLinearObjectEntry*> all() { return collect<RstLinearObjectEntry>(*this); }

private:
    template <class Entry, class Lists> static std::vector<Entry*> collect(Lists& lists) {
        std::vector<Entry*> out;
        for (auto* list : {&lists.page_objects, &lists.images, &lists.masked_images, &lists.stencils}) {
            for (auto& e : *list) {
                out.push_back(&e);
            }
        }
        return out;
    }
};

/// A page of the first pass: its lists as written to the temporary file, and the same lists renumbered for
/// the final file with the page's total length and object count there.
struct RstLinearPageRecord {
    RstLinearObjectLists first_pass;
    RstLinearObjectLists second_pass;
    int32_t length = 0;
    int32_t object_count = 0;
};

/// A thumbnail of the first pass: its image object and length object, as written and renumbered.
struct RstLinearThumbnailRecord {
    std::vector<RstLinearObjectEntry> first_pass;
    std::vector<RstLinearObjectEntry> second_pass;
    int32_t length = 0;
};
