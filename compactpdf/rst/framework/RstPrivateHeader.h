#pragma once

/// The base of the format-private headers that readers and writers keep (TIFF, JPEG, PDF, ...). Whoever
/// receives one from a probe owns it: in an RstPrivateHeaderPtr, or by letting go of it with release().
class RstPrivateHeader {
public:
    /// Deletes the object through its virtual destructor.
    virtual void release() { delete this; }
    virtual ~RstPrivateHeader() = default;

    /// Releases header; a null header is left alone.
    static void release(RstPrivateHeader* header) {
        if (header != nullptr) {
            header->release();
        }
    }
};
