#pragma once

#include "compactpdf/rst/tiff/RstReadTIFFTagsBase.h"
#include "compactpdf/rst/tiff/RstTIFFGlobalParameters.h"
#include "compactpdf/rst/tiff/RstTIFFIFDReader.h"

#include <cstdint>
#include <memory>

/// The tag reader of a TIFF-FX global parameters directory (RFC 2301, section 2.2.4): tags 401 to 405
/// into an RstTIFFGlobalParameters record (not owned).
class RstTIFFGlobalParameteresReader : public RstTIFFIFDReader {
public:
    RstTIFFGlobalParameteresReader(RstTIFFGlobalParameters* target, RstReadTIFFImageFileDirectory* directory)
        : RstTIFFIFDReader(directory), m_target(target) {}

    /// ProfileType, FaxProfile, CodingMethods, VersionYear, ModeNumber; false for any other tag.
    bool read_tag(const RstReadTIFFIFDEntry& entry, RstTIFFDataInput& in) override;

private:
    RstTIFFGlobalParameters* m_target;
};

/// A global parameters record read from its own directory.
class RstReadTIFFGlobalParameters : public RstReadTIFFTagsBase, public RstTIFFGlobalParameters {
public:
    /// Reads the directory at the storage's position in the byte order of mark; read_ok tells whether it
    /// could be read.
    RstReadTIFFGlobalParameters(InputStorage* storage, uint32_t mark);

    RstTIFFIFDReader* reader() override;

    int32_t read_ok = 1;

private:
    std::unique_ptr<RstTIFFGlobalParameteresReader> m_reader;
};
