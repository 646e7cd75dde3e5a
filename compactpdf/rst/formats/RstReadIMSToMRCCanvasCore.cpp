#include "compactpdf/rst/formats/RstReadIMSToMRCCanvasCore.h"
#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/formats/IMSRecords_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/MovableInputStreamBound.h"
#include "compactpdf/rst/framework/MoveInMoveOutInputStorage.h"
#include "compactpdf/rst/framework/RstInputOwningRead.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRaw.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

using rst_formats_internal::report;

constexpr const char* kConvertText = "RstReadIMSToMRCCanvasCore::convert_to_canvas()";
constexpr const char* kObjectReaderText = "RstReadIMSToMRCCanvasCore::create_object_reader()";

/// A window of its own over [start, end) of a storage that other windows read as well: every read moves
/// the shared storage to the window's own position and back.
using SharedWindow = MovableInputStreamBound<InputStorage, MoveInMoveOutInputStorage<>>;

std::optional<int32_t> to_int32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

/// v rounded half up; nothing for a value that is not finite or leaves the 32-bit integers.
std::optional<int64_t> round_half_up(float v) {
    if (!std::isfinite(v) || std::fabs(v) > 4.0e9f)
        return std::nullopt;
    return static_cast<int64_t>(std::floor(static_cast<double>(v) + 0.5));
}

/// The record's rectangle on the page, all four edges inclusive: by words 1 to 4 for the ".ims" form, by
/// the matrix for ".imt" (left e, A = round(a) pixels wide, lower edge f exclusive, D = round(|d|) high).
std::optional<RstMRCCanvas::Rect> placement(const RstIMSRecord& record, bool ims) {
    int64_t left, right, top, bottom;
    if (ims) {
        left = record.placement_x();
        top = record.placement_y();
        right = left + int64_t{record.placement_width()} - 1;
        bottom = top + int64_t{record.placement_height()} - 1;
    } else {
        const std::optional<int64_t> a = round_half_up(record.a);
        const std::optional<int64_t> d = round_half_up(std::fabs(record.d));
        if (!a || !d)
            return std::nullopt;
        left = record.e;
        right = record.e + *a - 1;
        bottom = int64_t{record.f} - 1;
        top = record.f - *d;
    }
    const auto l = to_int32(left), r = to_int32(right), t = to_int32(top), b = to_int32(bottom);
    if (!l || !r || !t || !b)
        return std::nullopt;
    return RstMRCCanvas::Rect{*l, *r, *t, *b};
}

/// A window over [offset, offset + length) of a block of bytes in memory that other windows read as well:
/// it reads the bytes in place and keeps the block alive as long as it lives.
class SharedBytesWindow : public ByteArrayInputStorage {
public:
    SharedBytesWindow(const RstReadIMSToMRCCanvasCore::SharedBytes& bytes, int32_t offset, int32_t length)
        : ByteArrayInputStorage(start(*bytes, offset), length), m_bytes(bytes) {}

private:
    static const uint8_t* start(const std::vector<uint8_t>& bytes, int32_t offset) {
        static const uint8_t kNone = 0; // an empty block still reads as an empty window, not a bad one
        return bytes.empty() ? &kNone : bytes.data() + offset;
    }

    RstReadIMSToMRCCanvasCore::SharedBytes m_bytes;
};

/// The record's header as a 1-bit reversed-grey mask.
RstHeader mask_header(const RstHeader& header) {
    RstHeader mask = header;
    mask.bits_per_sample = 1;
    mask.samples_per_pixel = 1;
    mask.color_type = RstColorType::gray_reverse();
    return mask;
}

/// The fill colour of kinds 3 and 4: one byte per sample of the record's header, from words 13 to 15.
RstMRCCanvas::ConstantColor fill_colour(const RstIMSRecord& record) {
    std::vector<uint8_t> values;
    const int32_t samples = record.header.samples_per_pixel;
    for (int32_t i = 0; i < samples && i < 3; ++i)
        values.push_back(static_cast<uint8_t>(record.words[13 + static_cast<size_t>(i)]));
    return RstMRCCanvas::ConstantColor(values, record.header.color_type, 8);
}

/// Builds the objects of one canvas; each step answers the object made or null after a report.
class CanvasBuilder {
public:
    CanvasBuilder(InputStorage* data, const RstIMSHeader& header,
                  const RstReadIMSToMRCCanvasCore::SharedBytes& bytes)
        : m_data(data), m_header(header), m_bytes(bytes) {}

    RstMRCCanvas::MRCObject* make(size_t& i);

private:
    RstMRCCanvas::MRCObject* refuse() {
        report(INVALID_DATA, kConvertText);
        return nullptr;
    }
    /// The record's colour seen through mask (null: nothing made); the mask is released when no object
    /// takes it.
    RstMRCCanvas::MRCObject* masked_colour(const RstIMSRecord& record, RstRoot* made,
                                           const RstMRCCanvas::Rect& rect) {
        RstRootPtr mask(made);
        if (!mask)
            return nullptr;
        RstMRCCanvas::MaskedColor* object =
            RstMRCCanvas::MaskedColor::create(fill_colour(record), mask.get_as<RstRead>(), rect);
        if (object != nullptr)
            mask.hand_over();
        return object;
    }
    RstRead* reader(const RstIMSRecord& record, const RstHeader& header) {
        return RstReadIMSToMRCCanvasCore::create_object_reader(m_data, record, header, m_bytes);
    }

    InputStorage* m_data;
    const RstIMSHeader& m_header;
    const RstReadIMSToMRCCanvasCore::SharedBytes& m_bytes;
};

RstMRCCanvas::MRCObject* CanvasBuilder::make(size_t& i) {
    const std::vector<RstIMSRecord>& records = m_header.records();
    const RstIMSRecord& record = records[i];
    const std::optional<RstMRCCanvas::Rect> rect = placement(record, m_header.is_ims());
    if (!rect)
        return refuse();
    switch (record.kind()) {
    case RstIMSRecord::KIND_IMAGE:
    case RstIMSRecord::KIND_BILEVEL: {
        // A bilevel image is one of the mask-like bilevel data; any other image one of the images.
        const bool bilevel = record.kind() == RstIMSRecord::KIND_BILEVEL;
        if (bilevel ? !record.carries_mask() : !record.carries_image())
            return refuse();
        RstRootPtr image(reader(record, record.header));
        if (!image)
            return nullptr;
        return RstMRCCanvas::UnmaskedImage::create(static_cast<RstRead*>(image.hand_over()), *rect);
    }
    case RstIMSRecord::KIND_MASK: {
        if (!record.carries_mask() || i + 1 >= records.size())
            return refuse();
        const RstIMSRecord& next = records[i + 1];
        if (next.kind() != RstIMSRecord::KIND_IMAGE || !next.carries_image())
            return refuse();
        RstRootPtr mask(reader(record, record.header));
        if (!mask)
            return nullptr;
        RstRootPtr image(reader(next, next.header));
        if (!image)
            return nullptr;
        RstMRCCanvas::MaskedImage* object =
            RstMRCCanvas::MaskedImage::create(image.get_as<RstRead>(), mask.get_as<RstRead>(), *rect);
        if (object == nullptr)
            return nullptr;
        image.hand_over();
        mask.hand_over();
        ++i;
        return object;
    }
    case RstIMSRecord::KIND_STENCIL:
        if (!ims_internal::mask_coding(record.data_coding()))
            return refuse();
        return masked_colour(record, reader(record, mask_header(record.header)), *rect);
    case RstIMSRecord::KIND_RECTANGLE: {
        RstHeader header = mask_header(record.header);
        header.coding = RstHeader::CODING_RAW;
        if (!ims_internal::size_within_limits(header))
            return refuse();
        const uint8_t set = 1;
        return masked_colour(record, RstGenerateConstantColorRaster::create(header, &set), *rect);
    }
    default:
        report(NOT_IMPLEMENTED, kConvertText);
        return nullptr;
    }
}

} // namespace

RstMRCCanvas* RstReadIMSToMRCCanvasCore::convert_to_canvas(InputStorage* data, const RstIMSHeader& header,
                                                           const SharedBytes& bytes) {
    const std::vector<RstIMSRecord>& records = header.records();
    if (records.empty()) {
        report(INVALID_DATA, kConvertText);
        return nullptr;
    }
    const RstMRCCanvas::ConstantColor white({255}, RstColorType::gray(), 8);
    std::unique_ptr<RstMRCCanvas> canvas(RstMRCCanvas::create(static_cast<int>(header.page_width()),
                                                              static_cast<int>(header.page_height()), white));
    if (!canvas)
        return nullptr;
    CanvasBuilder builder(data, header, bytes);
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind() == RstIMSRecord::KIND_THUMBNAIL)
            continue;
        RstMRCCanvas::MRCObject* object = builder.make(i);
        if (object == nullptr)
            return nullptr;
        try {
            canvas->objects.push_back(object);
        } catch (const std::bad_alloc&) {
            object->destroy();
            report(NOT_ENOUGH_MEMORY, kConvertText);
            return nullptr;
        }
    }
    const RstIMSRecord& first = records.front();
    if (!canvas->objects.empty() && first.kind() == RstIMSRecord::KIND_BILEVEL) {
        // A bilevel page: white is 0 in reversed grey, 1 in grey.
        if (first.colour_kind() == 1)
            canvas->set_background(RstMRCCanvas::ConstantColor({0}, RstColorType::gray_reverse(), 1));
        else
            canvas->set_background(RstMRCCanvas::ConstantColor({1}, RstColorType::gray(), 1));
    }
    return canvas.release();
}

RstRead* RstReadIMSToMRCCanvasCore::create_object_reader(InputStorage* data, const RstIMSRecord& record,
                                                         const RstHeader& header, const SharedBytes& bytes) {
    if (!ims_internal::data_within(data, record) || !ims_internal::size_within_limits(header) ||
        (header.coding == RstHeader::CODING_RAW && !ims_internal::raw_rows_within(record, header))) {
        report(INVALID_DATA, kObjectReaderText);
        return nullptr;
    }
    const int32_t offset = static_cast<int32_t>(record.data_offset());
    const int32_t length = static_cast<int32_t>(record.data_length());
    std::unique_ptr<InputStorage> window;
    if (bytes) {
        if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > bytes->size()) {
            report(INVALID_DATA, kObjectReaderText);
            return nullptr;
        }
        window.reset(new (std::nothrow) SharedBytesWindow(bytes, offset, length));
    } else {
        window.reset(new (std::nothrow) SharedWindow(data, offset, offset + length));
    }
    if (!window) {
        report(NOT_ENOUGH_MEMORY, kObjectReaderText);
        return nullptr;
    }
    RstRead* made = nullptr;
    switch (header.coding) {
    case RstHeader::CODING_RAW:
        made = RstInputOwningRead<RstReadRaw>::create(
            window.get(), RstReadRawParams{header, ims_internal::row_pitch(record, header), false, false});
        break;
    case RstHeader::CODING_MH:
    case RstHeader::CODING_MMR:
    case RstHeader::CODING_JPEG:
        made = RstInputOwningRead<RstReadCode>::create(window.get(),
                                                       RstReadCodeParams{header, length, false, false});
        break;
    default:
        return nullptr;
    }
    if (made != nullptr)
        window.release();
    return made;
}
