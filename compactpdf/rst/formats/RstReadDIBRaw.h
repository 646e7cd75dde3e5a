#pragma once

class InputStorage;
class RstBMPHeader;
class RstRead;

/// The reader of the uncompressed rows of a bitmap.
class RstReadDIBRaw {
public:
    /// Rows of ((bits x width + 31) / 32) x 4 bytes from the data offset; 16-bit pixels as 16-bit values
    /// in the machine's order. With bottomUp the stored rows come from the last to the first. Null or bad
    /// storage or no header: -2 under "RstReadDIBRaw::create()".
    static RstRead* create(InputStorage* storage, const RstBMPHeader* header, bool bottomUp);
};
