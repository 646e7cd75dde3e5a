/*
 * Builds and writes the directory of file-wide TIFF-FX parameters, tags 401 to 405, from the
 * attributes the object itself holds. size() and write() compare those attributes with the
 * snapshot of the last build and rebuild the entries when they differ, so attributes may be
 * changed at any time before either call.
 */
#include "compactpdf/rst/tiff/RstWriteTIFFGlobalParameters.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {

RstTIFFGlobalParameters never_equal() {
    RstTIFFGlobalParameters s;
    s.mode_number = static_cast<uint32_t>(-12345); // differs from any set before the first build
    return s;
}

} // namespace

RstWriteTIFFGlobalParameters::RstWriteTIFFGlobalParameters() : snapshot(never_equal()) {}

RstWriteTIFFGlobalParameters::RstWriteTIFFGlobalParameters(const RstTIFFGlobalParameters& other)
    : RstTIFFGlobalParameters(other), snapshot(never_equal()) {}

bool RstWriteTIFFGlobalParameters::create_ifd() {
    auto add = [this](uint32_t tag, uint32_t type, uint32_t count, uint32_t value, const void* data) {
        RstWriteTIFFIFDEntry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = value;
        e.data = data;
        directory.entries.push_back(e);
    };
    try {
        directory.entries.clear();
        if (profile_type != 0)
            add(401, 4, 1, profile_type, nullptr);
        if (fax_profile != 0)
            add(402, 1, 1, fax_profile, nullptr);
        if (coding_methods != 0)
            add(403, 4, 1, coding_methods, nullptr);
        if (!version_year.empty()) {
            // The entry declares four bytes and keeps a pointer to them, so a shorter value is
            // zero-filled and a longer one cut before data() is taken.
            version_year.resize(4, 0);
            add(404, 1, 4, 0, version_year.data());
        }
        if (mode_number != kNoModeNumber)
            add(405, 1, 1, mode_number, nullptr);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstWriteTIFFGlobalParameters::create_ifd()");
        return false;
    }
    // Taken after version_year was resized, so that the padding does not count as a change; a
    // failed build leaves the old snapshot.
    snapshot = static_cast<const RstTIFFGlobalParameters&>(*this);
    return true;
}

uint32_t RstWriteTIFFGlobalParameters::size() {
    if (snapshot != *this)
        create_ifd();
    return directory.size();
}

uint32_t RstWriteTIFFGlobalParameters::write(RstTIFFDataOutput& out) {
    if (snapshot != *this)
        create_ifd();
    RstTIFFValuePositions unused;
    return directory.write(out, unused);
}
