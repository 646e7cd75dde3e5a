#pragma once

class InputStorage;
class RstBMPHeader;
class RstRead;

/// The reader of the run-length coded data of a bitmap.
class RstReadDIBRLE {
public:
    /// The coded bytes from the data offset: the image-size field's count, or to the end of the storage
    /// when that is 0. Null or bad storage or no header: -2 under "RstReadDIBRLE::create()".
    static RstRead* create(InputStorage* storage, const RstBMPHeader* header);
};
