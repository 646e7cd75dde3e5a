#pragma once

/// Abstract base of every coding option of the raster library. An option tells a coder node how its code
/// is framed or tuned; options travel by pointer into factories and the caller keeps ownership.
class RstCodingOption {
public:
    virtual ~RstCodingOption() = default;

    /// The coding number of the option, the RstHeader coding value its coder produces or consumes:
    /// 1 MH, 2 MR, 3 MMR, 4 JPEG, 6 JBIG T.85, 7 JBIG T.43.
    virtual int kind() const = 0;

    /// A new copy of the option owned by the caller, or null after a report of -1.
    virtual RstCodingOption* clone() const = 0;

protected:
    RstCodingOption() = default;
    RstCodingOption(const RstCodingOption&) = default;
    RstCodingOption& operator=(const RstCodingOption&) = default;
};
