#pragma once

#include <cstdint>

class RstRoot;

/// Row crop of 1-bit run lines: checks the data kind, then the plain row crop (lines pass untouched).
class RstClipHeightRLE {
public:
    /// -2 "RstClipHeightRLE::create()" for a null source, -3 unless 1-bit 1-sample run lines; otherwise
    /// RstClipHeight::create. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t first, uint32_t count);
};

/// Row crop of value-run lines (coding 16).
class RstClipHeightRLEN {
public:
    /// -2 "RstClipHeightRLEN::create()" for a null source, -3 for another coding; otherwise
    /// RstClipHeight::create. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t first, uint32_t count);
};
