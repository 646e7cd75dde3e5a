#pragma once
// Values of one IFD entry written by the TIFF file builder: an array of SHORT, LONG or RATIONAL
// elements whose count is fixed at construction. A set beyond the count throws
// std::out_of_range ("invalid vector<T> subscript").

#include <cstdint>
#include <cstddef>
#include <vector>

class CComFile;

class CTIFFValue {
public:
    CTIFFValue() = default;
    CTIFFValue(const CTIFFValue&) = delete;
    CTIFFValue& operator=(const CTIFFValue&) = delete;
    virtual ~CTIFFValue();

    virtual int Count() const = 0;
    virtual void Set(int index, uint32_t value) = 0;
    /// Writes every element in the file's byte order.
    virtual void Write(CComFile& file) = 0;

protected:
    static void CheckIndex(int index, int count);
};
