#pragma once

#include <cstdint>

class InputStorage;
class RstRead;

/// The coded data of a page thumbnail of a PDF file.
class RstReadPDFThumbnailCode {
public:
    /// A reader of the coded bytes of page n's thumbnail, or null when the page has none or after a report:
    /// -2 "RstReadPDFThumbnailCode::create()" for a null or bad storage or n = 0, -1 with the same text when
    /// the page's records could not be read.
    static RstRead* create(InputStorage* storage, uint32_t n);
};
