#pragma once

#include <cstdint>
#include <vector>

/// The TIFF-FX global parameters of a file (RFC 2301, section 2.2.4): profile, fax profile, coding
/// methods, version year and mode number, kept in a directory of their own that pages point to.
class RstTIFFGlobalParameters {
public:
    static constexpr uint32_t kNoModeNumber = 0xFFFFFFFFu;

    virtual ~RstTIFFGlobalParameters() = default;

    bool operator==(const RstTIFFGlobalParameters& o) const {
        return coding_methods == o.coding_methods && fax_profile == o.fax_profile &&
               mode_number == o.mode_number && profile_type == o.profile_type &&
               version_year == o.version_year;
    }
    bool operator!=(const RstTIFFGlobalParameters& o) const { return !(*this == o); }

    uint32_t coding_methods = 0;          ///< tag 403
    uint32_t fax_profile = 0;             ///< tag 402
    uint32_t mode_number = kNoModeNumber; ///< tag 405, absent by default
    uint32_t profile_type = 0;            ///< tag 401
    std::vector<uint8_t> version_year;    ///< tag 404, four bytes when set
};
