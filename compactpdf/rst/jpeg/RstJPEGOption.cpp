/*
 * Holds the settings passed to JPEG readers and writers and expands sampling words into divisors.
 * The options form a chain of three classes whose table set sits in a counted handle, so copying
 * an option shares the tables, whereas constructing one from a table pointer duplicates the set.
 */
#include "compactpdf/rst/jpeg/RstJPEGOption.h"

#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

bool rst_jpeg_sampling_divisors(int sampling, unsigned char divisors[6]) {
    static constexpr struct {
        int word;
        unsigned char d[6];
    } kWords[] = {
        {RST_JPEG_SAMPLING_444, {1, 1, 1, 1, 1, 1}},
        {RST_JPEG_SAMPLING_422, {1, 2, 2, 1, 1, 1}},
        {RST_JPEG_SAMPLING_420, {1, 2, 2, 1, 2, 2}},
        {RST_JPEG_SAMPLING_411, {1, 4, 4, 1, 1, 1}},
    };
    // The whole word must match an entry; its digits are not parsed. 0x12201220 gives 1 2 2 1 2 2,
    // so components 1 and 2 are halved both ways.
    for (const auto& w : kWords) {
        if (w.word == sampling) {
            for (int i = 0; i < 6; ++i) {
                divisors[i] = w.d[i];
            }
            return true;
        }
    }
    return false;
}

RstJPEGOption::RstJPEGOption(const RstJPEGTables* source, const RstColorType* colorType, int reservedValue,
                             int linesValue)
    : reserved(reservedValue), lines(linesValue), color_type(colorType) {
    if (source != nullptr) {
        auto* copy = new (std::nothrow) RstJPEGTables(*source);
        if (copy == nullptr) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstJPEGOption::RstJPEGOption()");
            // The option stays usable with its other fields set, but its table handle is left
            // empty.
            return;
        }
        tables = RstCountedHandle<RstJPEGTables>(copy);
    }
}

RstCodingOption* RstJPEGOption::clone() const {
    // Going through this constructor instead of the copy constructor is what gives the clone its
    // own table set. With no tables, get() yields null and the clone has none either.
    auto* copy = new (std::nothrow) RstJPEGOption(tables.get(), color_type, 0, 0);
    if (copy == nullptr) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstJPEGOption::clone()");
    }
    return copy;
}

void RstJPEGOption::assign_tables(const RstJPEGOption& other) {
    tables = other.tables;
    color_type = other.color_type;
}

RstEncodeJPEGOption::RstEncodeJPEGOption(int qualityValue, int samplingValue)
    : RstJPEGOption(nullptr, nullptr, 0, 0), quality(qualityValue), sampling(samplingValue),
      chroma_filter(1) {}

RstCodingOption* RstEncodeJPEGOption::clone() const {
    // The copy constructor shares the table handle and, unlike the base clone, keeps reserved and
    // lines.
    auto* copy = new (std::nothrow) RstEncodeJPEGOption(*this);
    if (copy == nullptr) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstEncodeJPEGOption::clone()");
    }
    return copy;
}

RstWriteJPEGOption::RstWriteJPEGOption(int xResolution, int yResolution, int qualityValue, int samplingValue)
    : RstEncodeJPEGOption(qualityValue, samplingValue), x_resolution(xResolution), y_resolution(yResolution),
      write_application_marker(true) {}

RstWriteJPEGOption::RstWriteJPEGOption(const RstEncodeJPEGOption& source)
    : RstEncodeJPEGOption(75, RST_JPEG_SAMPLING_422), x_resolution(kRstDefaultDpi),
      y_resolution(kRstDefaultDpi), write_application_marker(true) {
    // Brings over only the table set and the colour type, so reserved and lines stay 0 whatever
    // source holds; the encoder's own three fields follow one by one.
    assign_tables(source);
    quality = source.quality;
    sampling = source.sampling;
    chroma_filter = source.chroma_filter;
}
