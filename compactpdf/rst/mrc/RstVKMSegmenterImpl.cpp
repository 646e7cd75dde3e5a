// The segmenter node: the page is read once into a plain buffer that the N-layer library reads in place;
// the library answers a background plane (JPEG) and one bilevel plane (T.6) per colour, which become the
// objects of the page's canvas without being decoded.
#include "compactpdf/rst/mrc/RstVKMSegmenterImpl.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/BufferedFileInputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstReadCodeFromByteArray.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/src/SLargeBlock.h"
#include "compactpdf/src/VKMMRC.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char* kCreate = "RstVKMSegmenterImpl::create()";
constexpr const char* kInitiate = "RstVKMSegmenterImpl::initiate()";
constexpr const char* kMake = "RstVKMSegmenterImpl::make()";
constexpr const char* kConvert = "RstConvertVKMToCanvas::convert()";

// Photometry codes of the library's plane formats.
constexpr int kPhotometryGray = 22;
constexpr int kPhotometryYCbCr = 23;

int32_t report(const void* source, int32_t status, const char* text) {
    return RstEnvironment::instance()->report(source, status, text);
}

// The library's messages go to the library log as recoverable notes; nothing is raised.
void library_message(const char* text) {
    if (text != nullptr) {
        RstEnvironment::instance()->report(nullptr, REC_OTHER_ERROR, text);
    }
}

// A service result as a raster status: 1 success, 2 a recoverable note, anything else failure.
int32_t service_status(int result) {
    if (result == 1) {
        return RST_TRUE;
    }
    return result == 2 ? REC_OTHER_ERROR : RST_FALSE;
}

const RstColorType* photometry_color_type(int code) {
    switch (code) {
    case 1:
    case 22:
    case 117:
        return RstColorType::gray();
    case 15:
    case 23:
        return RstColorType::ycbcr();
    case 17:
        return RstColorType::lstar();
    case 18:
    case 111:
        return RstColorType::rgb();
    case 118:
        return RstColorType::gray_reverse();
    default:
        return RstColorType::unknown();
    }
}

int32_t plane_coding(int interleave, int compression) {
    if (interleave != 3) {
        return RstHeader::CODING_RAW;
    }
    switch (compression) {
    case 1:
        return RstHeader::CODING_JPEG;
    case 2:
        return RstHeader::CODING_MH;
    case 3:
        return RstHeader::CODING_MMR;
    case 4:
        return RstHeader::CODING_MR;
    default:
        return RstHeader::CODING_RAW;
    }
}

bool plane_valid(const VKMPlane* plane) {
    return plane != nullptr && plane->width > 0 && plane->height > 0 && plane->data != nullptr &&
           plane->length > 0 && plane->format != nullptr && plane->format->width > 0 &&
           plane->format->height > 0 && plane->format->samples > 0;
}

} // namespace

RstVKMSegmenterImpl::RstVKMSegmenterImpl(RstRoot* page, double xResolution, double yResolution,
                                         const char* parameterFile, SBlockCache* cache)
    : x_resolution(xResolution), y_resolution(yResolution), parameter_file(parameterFile),
      block_cache(cache) {
    add_source(page);
}

RstVKMSegmenterImpl* RstVKMSegmenterImpl::create(RstRoot* page, double xResolution, double yResolution,
                                                 const char* parameterFile, SBlockCache* cache) {
    RstCreateGuard guard(page);
    int32_t status = RST_TRUE;
    if (page == nullptr || !(xResolution > 0.0) || !(yResolution > 0.0) || parameterFile == nullptr ||
        dynamic_cast<RstRead*>(page) == nullptr) {
        status = INVALID_PARAM;
    } else {
        const RstHeader h(page);
        const bool gray = h.bits_per_sample == 8 && h.samples_per_pixel == 1 &&
                          h.sample_format == RstHeader::SAMPLE_UNSIGNED &&
                          h.coding == RstHeader::CODING_RAW && !h.colormap && h.color_type != nullptr &&
                          h.color_type->is_gray();
        const bool colour = h.bits_per_sample == 8 && h.samples_per_pixel == 3 &&
                            h.coding == RstHeader::CODING_RAW && h.color_type != nullptr &&
                            h.color_type->is_ycbcr();
        // The library reads 8-bit raw pixels: a coded or deeper 3-sample page would be misread.
        if (!gray && !colour) {
            status = INVALID_DATA;
        }
    }
    if (status != RST_TRUE) {
        report(nullptr, status, kCreate);
        return nullptr;
    }
    auto* node = new RstVKMSegmenterImpl(page, xResolution, yResolution, parameterFile, cache);
    return rst_create_end(node, guard);
}

bool RstVKMSegmenterImpl::initiate() {
    FILE* file = parameter_file.empty() ? nullptr : std::fopen(parameter_file.c_str(), "rb");
    if (file == nullptr) {
        report(this, CANNOT_OPEN_FILE, kInitiate);
        return false;
    }
    int result = 0;
    {
        // The storage closes the file when it goes, whatever the service answered.
        BufferedFileInputStorage storage(file);
        // Both pools (the large one of the page-sized buffers and the small one) map their big blocks.
        // The page-sized buffers are written from end to end: their pages are taken at once.
        result =
            VKMMRC_ServiceInit(SLargeBlock_Malloc, SLargeBlock_CallocResident, SLargeBlock_Realloc,
                               SLargeBlock_Free, SLargeBlock_Malloc, SLargeBlock_Calloc, SLargeBlock_Realloc,
                               SLargeBlock_Free, library_message, nullptr, 0, file, &context);
    }
    const int32_t status = service_status(result);
    if (status != RST_TRUE) {
        report(this, status, "RstVKMSegmenterImpl::initiate() -- VKMMRC_ServiceInit()");
        if (status < RST_TRUE && status != REC_OTHER_ERROR) {
            return false;
        }
    }
    if (context != nullptr && block_cache != nullptr) {
        SState_UseBlockCache(context, block_cache);
    }
    page_header = RstHeader(sources().front());
    const RstHeader& h = page_header;
    // The library works on blocks of 2 x 2 pixels: a page 1 pixel wide or high is segmented with its one
    // column or row given twice, and its canvas is brought back to the page's size (make).
    const int width = std::max(h.width, 2);
    const int height = std::max(h.height, 2);
    if (VKMMRC_CreateImage(context, "RST", width, height, x_resolution, y_resolution, &input_image) != 1) {
        report(this, NOT_ENOUGH_MEMORY, kInitiate);
        return false;
    }
    const int64_t rowBytes = (int64_t(width) * h.samples_per_pixel * h.bits_per_sample + 7) / 8;
    const int64_t pageBytes = rowBytes * height;
    if (h.width < 1 || h.height < 1 || pageBytes > INT32_MAX) {
        report(this, NOT_ENOUGH_MEMORY, kInitiate);
        return false;
    }
    const bool colour = h.samples_per_pixel == 3;
    const int photometry = colour ? kPhotometryYCbCr : kPhotometryGray;
    const int fill3[3] = {255, 128, 128};
    const int fill1[3] = {255, 0, 0};
    const int* fill = colour ? fill3 : fill1;
    if (VKMMRC_AddPlane(context, input_image, 1, 0, 0, width, height, fill, nullptr, photometry, fill,
                        nullptr, photometry, nullptr, 0, h.samples_per_pixel, 0, 0, 8,
                        static_cast<int>(rowBytes), width, height, 1, 0, photometry) != 1) {
        report(this, NOT_ENOUGH_MEMORY, kInitiate);
        return false;
    }
    // The library asks for the rows one at a time, in order: the page is never held whole.
    page_reader = dynamic_cast<RstRead*>(sources().front());
    line.assign(static_cast<size_t>(std::max<int64_t>(page_reader->line_bytes(), rowBytes)), 0);
    row_source = VKMRowSource{&RstVKMSegmenterImpl::next_row, this};
    input_image->planes->rows = &row_source;
    return true;
}

const unsigned char* RstVKMSegmenterImpl::next_row(void* self, int y) {
    auto* node = static_cast<RstVKMSegmenterImpl*>(self);
    // The library leaves through its own exits only: what the reader raises is kept and raised again
    // when the library has returned.
    try {
        const RstHeader& h = node->page_header;
        const int rowBytes =
            static_cast<int>((int64_t(h.width) * h.samples_per_pixel * h.bits_per_sample + 7) / 8);
        if (y == 1 && h.height == 1 && node->rows_read == 1) {
            return node->line.data(); // the one row again
        }
        if (y != node->rows_read) {
            node->page_short = true;
            return nullptr;
        }
        // Rows are read through a line buffer of the reader's own size, so a reader that answers more
        // than a row never writes past it; a row of fewer bytes ends the page.
        const int got = node->page_reader->read(node->line.data());
        if (got < rowBytes || got <= 0) {
            node->page_short = true;
            return nullptr;
        }
        if (h.width == 1) {
            // The one column again (the line holds the library's whole row).
            std::copy_n(node->line.begin(), rowBytes, node->line.begin() + rowBytes);
        }
        ++node->rows_read;
        return node->line.data();
    } catch (...) {
        node->read_error = std::current_exception();
        return nullptr;
    }
}

void RstVKMSegmenterImpl::free_input() noexcept {
    if (input_image != nullptr && context != nullptr) {
        VKMMRC_FreeImage(context, &input_image, 1);
    }
    input_image = nullptr;
}

RstVKMSegmenterImpl::~RstVKMSegmenterImpl() {
    delete canvas;
    free_input();
    if (context != nullptr) {
        VKMMRC_ServiceEnd(&context);
    }
}

RstMRCCanvas* RstVKMSegmenterImpl::make() {
    if (canvas != nullptr) {
        return canvas->clone();
    }
    if (input_image == nullptr || input_image->planes == nullptr || input_image->planes->rows == nullptr ||
        sources().empty()) {
        report(this, INVALID_OPERATION, kMake);
        return nullptr;
    }
    const RstHeader& h = page_header;
    VKMImage* output = nullptr;
    const int32_t status = service_status(VKMMRC_Process(context, 0, 2, input_image, &output));
    free_input();
    page_reader = nullptr;
    end_sources();
    if (read_error) {
        VKMMRC_FreeImage(context, &output, 1);
        std::rethrow_exception(std::exchange(read_error, nullptr));
    }
    // A page that ends before its height is the page's fault, whatever the library answered; so is an
    // answer made without every row.
    if (page_short || (output != nullptr && rows_read < h.height)) {
        VKMMRC_FreeImage(context, &output, 1);
        report(this, INVALID_DATA, kMake);
        return nullptr;
    }
    if (status != RST_TRUE) {
        report(this, status, kMake);
        if (status < RST_TRUE || output == nullptr) {
            return nullptr;
        }
    }
    const bool colour = h.samples_per_pixel == 3;
    const std::vector<uint8_t> white =
        colour ? std::vector<uint8_t>{255, 128, 128} : std::vector<uint8_t>{255};
    const RstMRCCanvas::ConstantColor background(white, colour ? RstColorType::ycbcr() : RstColorType::gray(),
                                                 8);
    RstConvertVKMToCanvas converter;
    try {
        canvas = converter.convert(output, background);
    } catch (...) {
        VKMMRC_FreeImage(context, &output, 1);
        throw;
    }
    VKMMRC_FreeImage(context, &output, 1);
    if (canvas != nullptr && (canvas->width != h.width || canvas->height != h.height)) {
        // A page segmented with its column or row twice: its canvas is the page's size again, and every
        // object lies on the page, covering it where it covered the doubled page.
        canvas->width = h.width;
        canvas->height = h.height;
        for (RstMRCCanvas::MRCObject* object : canvas->objects) {
            object->left = std::min(object->left, h.width - 1);
            object->right = std::min(object->right, h.width - 1);
            object->top = std::min(object->top, h.height - 1);
            object->bottom = std::min(object->bottom, h.height - 1);
        }
    }
    return canvas == nullptr ? nullptr : canvas->clone();
}

RstRead* RstConvertVKMToCanvas::plane_reader(const VKMPlane* plane, RstHeader& header) {
    const VKMPlaneFormat& f = *plane->format;
    header = RstHeader();
    header.width = f.width;
    header.height = f.height;
    header.bits_per_sample = f.bits[0];
    header.samples_per_pixel = f.samples;
    header.sample_format = RstHeader::SAMPLE_UNSIGNED;
    header.color_type = photometry_color_type(f.photometry);
    header.coding = plane_coding(f.interleave, f.compression);
    const RstByteArray bytes{plane->data, plane->length};
    if (header.coding != RstHeader::CODING_RAW) {
        return RstReadCodeFromByteArray::create(bytes, header, false);
    }
    const auto rowBytes = static_cast<uint32_t>(header.raw_line_bytes());
    return RstReadRawFromByteArray::create(bytes, header, rowBytes, false, false);
}

RstMRCCanvas* RstConvertVKMToCanvas::convert(const VKMImage* image,
                                             const RstMRCCanvas::ConstantColor& background) {
    bool valid = image != nullptr && image->width > 0 && image->height > 0 && image->xResolution > 0.0 &&
                 image->yResolution > 0.0;
    if (valid) {
        int count = 0;
        for (const VKMPlane* p = image->planes; p != nullptr && valid; p = p->next) {
            ++count;
            valid = plane_valid(p) && (p->kind != 2 || (plane_valid(p->next) && p->next->kind == 1)) &&
                    count <= image->count;
        }
        valid = valid && count == image->count;
    }
    if (!valid) {
        report(nullptr, INVALID_PARAM, kConvert);
        return nullptr;
    }
    std::unique_ptr<RstMRCCanvas> canvas(RstMRCCanvas::create(image->width, image->height, background));
    if (!canvas) {
        report(nullptr, NOT_ENOUGH_MEMORY, kConvert);
        return nullptr;
    }
    for (const VKMPlane* p = image->planes; p != nullptr; p = p->next) {
        const RstMRCCanvas::Rect rect{p->left, p->left + p->width - 1, p->top, p->top + p->height - 1};
        RstHeader header;
        RstMRCCanvas::MRCObject* object = nullptr;
        switch (p->kind) {
        case 1:
            object = RstMRCCanvas::UnmaskedImage::create(plane_reader(p, header), rect);
            break;
        case 2: {
            RstRead* mask = plane_reader(p, header);
            p = p->next;
            RstHeader imageHeader;
            RstRead* picture = plane_reader(p, imageHeader);
            object = RstMRCCanvas::MaskedImage::create(picture, mask, rect);
            if (object == nullptr && mask != nullptr) {
                mask->release();
            }
            break;
        }
        case 3: {
            const RstColorType* type = photometry_color_type(p->photometry);
            std::vector<uint8_t> values;
            for (int i = 0; i < type->channels() && i < 3; ++i) {
                values.push_back(static_cast<uint8_t>(p->values[i] & 0xFF));
            }
            const RstMRCCanvas::ConstantColor color(values, type, 8);
            RstRead* mask = plane_reader(p, header);
            object = RstMRCCanvas::MaskedColor::create(color, mask, rect);
            if (object == nullptr && mask != nullptr) {
                mask->release();
            }
            break;
        }
        default:
            break;
        }
        if (object != nullptr) {
            canvas->objects.push_back(object);
        }
    }
    return canvas.release();
}
