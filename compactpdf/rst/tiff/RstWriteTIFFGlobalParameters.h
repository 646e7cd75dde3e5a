#pragma once

#include "compactpdf/rst/tiff/RstTIFFGlobalParameters.h"
#include "compactpdf/rst/tiff/RstWriteTIFFImageFileDirectory.h"

/// The global parameters of a TIFF-FX file being written, with the directory that carries them.
class RstWriteTIFFGlobalParameters : public RstTIFFGlobalParameters {
public:
    RstWriteTIFFGlobalParameters();
    /// A copy of the attributes of other (a set read from a file); the directory is built on first use.
    explicit RstWriteTIFFGlobalParameters(const RstTIFFGlobalParameters& other);

    /// Rebuilds the entries (401-405, each when set) and refreshes the snapshot; false after -1 when out of
    /// memory.
    bool create_ifd();
    /// Bytes of the directory, values included; rebuilt first when the attributes changed.
    uint32_t size();
    /// Writes the directory at the writer's position; answers the entries written.
    uint32_t write(RstTIFFDataOutput& out);

    RstTIFFGlobalParameters snapshot;
    RstWriteTIFFImageFileDirectory directory;
};
