#include "compactpdf/rst/pdf/RstPDFObject.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstPixelColorUInt.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWriteCode.h"
#include "compactpdf/rst/framework/RstWriteRaw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

// printf "%d" does not depend on the locale; only reals need care.
std::string int_text(const char* format, int a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// Bounds of an ITU-T T.42 channel in Lab units, rounded half away from zero.
int itu_bound(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

std::string rst_pdf_real(double v, int digits, int width) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, digits);
    std::string s(text, result.ptr);
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    }
    return s;
}

RstPDFObject::RstPDFObject(OutputStorage* storageIn) : storage(storageIn) {}

// ---- text output ----

void RstPDFObject::write_storage(const char* text, bool newline) {
    if (text != nullptr) {
        const auto n = static_cast<int32_t>(std::strlen(text));
        if (storage->write(text, n) != n) {
            report(IO_ERROR, "RstPDFObject::write_storage()");
            return;
        }
    }
    if (newline && storage->put('\n') < 0) {
        report(IO_ERROR, "RstPDFObject::write_storage()");
    }
}

void RstPDFObject::write_reference(int number) {
    write_storage((int_text("%d", number) + " 0").c_str(), false);
    write_storage(" R", true);
}

void RstPDFObject::begin_object(int number, int* offset) {
    *offset = storage->tell();
    write_storage((int_text("%d", number) + " 0 obj").c_str(), true);
}

bool RstPDFObject::write_object_len() {
    if (stream_end < stream_start) {
        report(INVALID_OPERATION, "RstPDFObject::write_object_len");
        return false;
    }
    write_storage(int_text("%d", stream_end - stream_start).c_str(), true);
    write_storage("endobj", true);
    return true;
}

void RstPDFObject::begin_stream() {
    write_storage("stream", true);
    stream_start = storage->tell();
}

void RstPDFObject::close_stream_object() {
    stream_end = storage->tell();
    write_storage("\nendstream", true);
    write_storage("endobj", true);
}

bool RstPDFObject::write_length_object(int length_number, int* number, int* offset) {
    *number = length_number;
    begin_object(length_number, offset);
    return write_object_len();
}

// ---- units ----

double RstPDFObject::to_points(double pixels) const {
    return pixels * 72.0 / resolution;
}

int RstPDFObject::to_pixels(int hundredthsMm) const {
    // 32-bit arithmetic, truncated, as the page boxes of earlier files were computed.
    return static_cast<int>(static_cast<int32_t>(hundredthsMm * resolution * 10) / 25400);
}

// ---- page objects ----

void RstPDFObject::write_page_object(int parent, int width, int height, unsigned rotation, int* number,
                                     int* offset) {
    *number = page;
    begin_object(page, offset);
    write_storage("<<", true);
    write_storage("/Type /Page /Parent ", false);
    write_reference(parent);
    write_storage("/Resources ", false);
    write_reference(resources);
    write_storage("/Contents ", false);
    write_reference(contents);
    double w = to_points(width);
    double h = to_points(height);
    if (page_width != 0 && page_height != 0) {
        w = to_points(to_pixels(page_width));
        h = to_points(to_pixels(page_height));
    }
    write_storage("/MediaBox ", false);
    write_storage(("[0 0 " + rst_pdf_real(w, 2, 5) + " " + rst_pdf_real(h, 2, 5) + "]").c_str(), true);
    if (rotation != 0) {
        write_storage(("/Rotate " + int_text("%d", static_cast<int>(rotation))).c_str(), true);
    }
    if (thumbnail != 0) {
        write_storage("/Thumb ", false);
        write_reference(thumbnail);
    }
    write_storage(">>", true);
    write_storage("endobj", true);
}

void RstPDFObject::write_image_contents(int width, int height, int* number, int* offset) {
    *number = contents;
    begin_object(contents, offset);
    write_storage("<<", false);
    write_storage("/Length ", false);
    write_reference(contents_length);
    write_storage(">>", true);
    begin_stream();
    const double x = to_points(to_pixels(x_offset));
    const int base = page_height != 0 ? to_pixels(page_height) - height : 0;
    const double y = to_points(base - to_pixels(y_offset));
    write_storage(nullptr, true);
    write_storage(("q " + rst_pdf_real(to_points(width), 2, 4) + " 0 0 " +
                   rst_pdf_real(to_points(height), 2, 4) + " " + rst_pdf_real(x, 2, 4) + " " +
                   rst_pdf_real(y, 2, 4) + " cm /Imb Do Q")
                      .c_str(),
                  false);
    close_stream_object();
}

bool RstPDFObject::write_contents_object(RstMRCCanvas& canvas, int* next_number, int* number, int* offset) {
    *number = contents;
    begin_object(contents, offset);
    RstMRCCanvas::ObjectCounter counter;
    counter.count(canvas);
    try {
        unmasked_numbers.numbers.assign(static_cast<size_t>(counter.unmasked_images) * 2, 0);
        masked_image_numbers.numbers.assign(static_cast<size_t>(counter.masked_images) * 3, 0);
        masked_color_numbers.numbers.assign(static_cast<size_t>(counter.masked_colors), 0);
        xobject_numbers.assign(canvas.objects.size(), 0);
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstPDFObject::write_contents_object");
        return false;
    }
    unmasked_numbers.count = counter.unmasked_images * 2;
    masked_image_numbers.count = counter.masked_images * 3;
    masked_color_numbers.count = counter.masked_colors;

    write_storage("<<", false);
    write_storage("/Length ", false);
    write_reference(contents_length);
    write_storage(">>", true);
    begin_stream();
    unmasked_numbers.cursor = 0;
    masked_image_numbers.cursor = 0;
    masked_color_numbers.cursor = 0;

    const int base = page_height != 0 ? to_pixels(page_height) - canvas.height : 0;
    for (size_t i = 0; i < canvas.objects.size(); ++i) {
        RstMRCCanvas::MRCObject& object = *canvas.objects[i];
        current = i == 0 ? image : *next_number;
        if (object.accept(*this) <= 0) {
            report(INVALID_DATA, "RstPDFObject::write_contents_object");
            return false;
        }
        const double x = to_points(to_pixels(x_offset) + object.left);
        const double y = to_points(base + canvas.height - object.bottom - to_pixels(y_offset) - 1);
        write_storage(nullptr, true);
        write_storage(("q " + rst_pdf_real(to_points(object.right - object.left + 1), 2, 4) + " 0 0 " +
                       rst_pdf_real(to_points(object.bottom - object.top + 1), 2, 4) + " " +
                       rst_pdf_real(x, 2, 4) + " " + rst_pdf_real(y, 2, 4) + " cm /Im" +
                       int_text("%d", static_cast<int>(i)) + " Do Q")
                          .c_str(),
                      false);
        if (i == 0) {
            xobject_numbers[0] = image;
            // The page reserved only its image pair, the last numbers handed out before the canvas: a
            // masked image there takes the number that follows the pair as well, a stencil gives the
            // second number of the pair back.
            if (current != 2 && *next_number == image + 2) {
                *next_number += current - 2;
            }
        } else {
            xobject_numbers[i] = *next_number;
            *next_number += current;
        }
    }
    unmasked_numbers.cursor = 0;
    masked_image_numbers.cursor = 0;
    masked_color_numbers.cursor = 0;
    close_stream_object();
    return true;
}

bool RstPDFObject::write_contents_length(int* number, int* offset) {
    return write_length_object(contents_length, number, offset);
}

void RstPDFObject::write_image_resources(const RstHeader& header, int* number, int* offset) {
    *number = resources;
    begin_object(resources, offset);
    write_storage("<<", true);
    write_storage(header.colormap ? "/ProcSet [/PDF /ImageC /ImageI]" : "/ProcSet [/PDF /ImageC /ImageB]",
                  true);
    write_storage("/XObject <</Imb ", false);
    write_reference(image);
    write_storage(">>", true);
    write_storage(">>", true);
    write_storage("endobj", true);
}

void RstPDFObject::write_canvas_resources(const RstHeader& header, int* number, int* offset) {
    *number = resources;
    begin_object(resources, offset);
    write_storage("<<", true);
    write_storage(header.colormap ? "/ProcSet [/PDF /ImageC /ImageI]" : "/ProcSet [/PDF /ImageC /ImageB]",
                  true);
    write_storage("/XObject <<", false);
    for (size_t i = 0; i < xobject_numbers.size(); ++i) {
        write_storage(("/Im" + int_text("%d", static_cast<int>(i)) + " ").c_str(), false);
        write_reference(xobject_numbers[i]);
    }
    write_storage(">>", true);
    write_storage(">>", true);
    write_storage("endobj", true);
}

void RstPDFObject::write_palette_object(const RstHeader& header, int* number, int* offset) {
    *number = palette;
    begin_object(palette, offset);
    const RstColormap* map = header.colormap.get();
    const int bytes = map == nullptr ? 0 : (map->entries() * map->channels() * map->bits() + 7) / 8;
    write_storage("<<", true);
    write_storage((" /Length " + int_text("%d", bytes)).c_str(), true);
    write_storage(">>", true);
    begin_stream();
    if (bytes > 0) {
        const int32_t n = std::min(bytes, map->table_bytes());
        if (storage->write(map->table(), n) != n) {
            report(IO_ERROR, "RstPDFObject::write_storage()");
        }
    }
    close_stream_object();
}

void RstPDFObject::begin_image_object(const RstHeader& header, int length_number, int* number, int* offset) {
    *number = image;
    begin_object(image, offset);
    write_storage("<<", true);
    write_storage("/Type /XObject /Subtype /Image", true);
    output_object(header, length_number);
    write_color_space(header);
    write_storage(">>", true);
    begin_stream();
}

bool RstPDFObject::write_image_length(int* number, int* offset) {
    return write_length_object(image_length, number, offset);
}

void RstPDFObject::write_thumbnail_object(RstRead* reader, int* number, int* offset) {
    *number = thumbnail;
    begin_object(thumbnail, offset);
    RstHeader header(reader);
    write_storage("<<", true);
    output_object(header, thumbnail_length);
    write_color_space(header);
    write_storage(">>", true);
    begin_stream();
    write_stream_data(reader);
    close_stream_object();
}

bool RstPDFObject::write_thumbnail_length(int* number, int* offset) {
    return write_length_object(thumbnail_length, number, offset);
}

void RstPDFObject::write_canvas_xobject(RstRead* reader, NumberList& list, bool masked, int* number,
                                        int* offset) {
    const int x = list.numbers.at(static_cast<size_t>(list.cursor));
    const int xl = list.numbers.at(static_cast<size_t>(list.cursor) + 1);
    ++list.cursor;
    *number = x;
    begin_object(x, offset);
    RstHeader header(reader);
    write_storage("<<", true);
    write_storage("/Type /XObject /Subtype /Image", true);
    output_object(header, xl);
    if (masked) {
        write_mask_entry(header, xl + 1);
    } else {
        write_color_space(header);
    }
    write_storage(">>", true);
    begin_stream();
    write_stream_data(reader);
    close_stream_object();
}

void RstPDFObject::write_mask_object(RstRead* reader, NumberList& list, int* number, int* offset) {
    const int x = list.numbers.at(static_cast<size_t>(list.cursor));
    ++list.cursor;
    *number = x;
    RstHeader header(reader);
    // The coded bits are held until their length is known, so that the dictionary can state it.
    MemoryOutputStorage data(8192);
    write_data(reader, data);
    const int32_t length = data.tell();
    begin_object(x, offset);
    std::string dict = "<</Subtype/Image";
    dict += header.bits_per_sample == 1
                ? "/ImageMask true"
                : int_text("/ColorSpace/DeviceGray/BitsPerComponent %d", header.bits_per_sample);
    dict += int_text("/Width %d", header.width) + int_text("/Height %d", header.height) +
            int_text("/Length %d", length);
    // ISO 32000-1, 7.4.6: K < 0 is pure two-dimensional (T.6), 0 one-dimensional, > 0 mixed (T.4).
    const char* k = nullptr;
    switch (header.coding) {
    case RstHeader::CODING_RAW:
        break;
    case RstHeader::CODING_MH:
        k = "0";
        break;
    case RstHeader::CODING_MR:
        k = resolution > 200 ? "4" : "2";
        break;
    case RstHeader::CODING_MMR:
        k = "-1";
        break;
    case RstHeader::CODING_JPEG:
        dict += "/Filter/DCTDecode";
        break;
    case RstHeader::CODING_GIF_LZW:
        dict += "/Filter/LZWDecode";
        break;
    case RstHeader::CODING_PNG:
        dict += "/Filter/FlateDecode";
        break;
    default:
        report(INVALID_PARAM, "pdf_image::output_object");
        break;
    }
    if (k != nullptr) {
        dict += std::string("/Filter/CCITTFaxDecode/DecodeParms<</K ") + k +
                int_text("/Columns %d", header.width) + ">>";
    }
    dict += ">>";
    write_storage(dict.c_str(), true);
    begin_stream();
    if (length > 0) {
        std::unique_ptr<InputStorage> input = data.to_input_storage();
        uint8_t chunk[4096];
        for (int32_t left = length; left > 0;) {
            const int32_t n = input->read(chunk, std::min<int32_t>(left, sizeof chunk));
            if (n <= 0 || storage->write(chunk, n) != n) {
                report(IO_ERROR, "RstPDFObject::write_storage()");
                break;
            }
            left -= n;
        }
    }
    close_stream_object();
}

bool RstPDFObject::write_list_length(NumberList& list, int* number, int* offset) {
    const int xl = list.numbers.at(static_cast<size_t>(list.cursor));
    ++list.cursor;
    return write_length_object(xl, number, offset);
}

void RstPDFObject::write_unmasked_image(RstRead* reader, int* number, int* offset) {
    write_canvas_xobject(reader, unmasked_numbers, false, number, offset);
}
bool RstPDFObject::write_unmasked_length(int* number, int* offset) {
    return write_list_length(unmasked_numbers, number, offset);
}
void RstPDFObject::write_masked_image(RstRead* reader, int* number, int* offset) {
    write_canvas_xobject(reader, masked_image_numbers, true, number, offset);
}
bool RstPDFObject::write_masked_length(int* number, int* offset) {
    return write_list_length(masked_image_numbers, number, offset);
}
void RstPDFObject::write_image_mask(RstRead* reader, int* number, int* offset) {
    write_mask_object(reader, masked_image_numbers, number, offset);
}
void RstPDFObject::write_masked_color(RstRead* reader, int* number, int* offset) {
    write_mask_object(reader, masked_color_numbers, number, offset);
}

// ---- dictionary pieces ----

void RstPDFObject::output_object(const RstHeader& header, int length_number) {
    char text[128];
    std::snprintf(text, sizeof text, "/Width %d /Height %d /BitsPerComponent %d ", header.width,
                  header.height, header.bits_per_sample);
    write_storage(text, false);
    write_storage("/Length ", false);
    write_reference(length_number);
    // ISO 32000-1, 7.4.6: K < 0 is pure two-dimensional (T.6), 0 one-dimensional, > 0 mixed (T.4).
    const char* k = nullptr;
    switch (header.coding) {
    case RstHeader::CODING_RAW:
        return;
    case RstHeader::CODING_MH:
        k = "/K 0\n";
        break;
    case RstHeader::CODING_MR:
        k = resolution > 200 ? "/K 4 " : "/K 2 ";
        break;
    case RstHeader::CODING_MMR:
        k = "/K -1 ";
        break;
    case RstHeader::CODING_JPEG:
        write_storage("/Filter ", false);
        write_storage("/DCTDecode", true);
        return;
    case RstHeader::CODING_GIF_LZW:
        write_storage("/Filter ", false);
        write_storage("/LZWDecode", true);
        return;
    case RstHeader::CODING_PNG:
        write_storage("/Filter ", false);
        write_storage("/FlateDecode", true);
        return;
    default:
        write_storage("/Filter ", false);
        report(INVALID_PARAM, "pdf_image::output_object");
        return;
    }
    write_storage("/Filter ", false);
    write_storage("/CCITTFaxDecode /DecodeParms ", false);
    write_storage("<<", true);
    write_storage(k, false);
    write_storage(int_text("/Columns %d", header.width).c_str(), false);
    write_storage(">>", true);
}

void RstPDFObject::write_color_space(const RstHeader& header) {
    const RstColorType* type = header.color_type;
    if (header.colormap) {
        write_storage(
            ("/ColorSpace [/Indexed /DeviceRGB " + int_text("%d", header.colormap->entries() - 1) + " ")
                .c_str(),
            false);
        write_reference(palette);
        write_storage("]", true);
        return;
    }
    std::string line = "/ColorSpace ";
    if (type != nullptr && (type->is_gray() || type->is_gray_reverse()) && type->channels() <= 1) {
        line += "/DeviceGray";
    } else if (type != nullptr && type->is_lab()) {
        // ISO 32000-1, 8.6.5.4: the Lab space with the D50 white point and the a* b* range of the codes.
        line += "[ /Lab << /WhitePoint [" + rst_pdf_real(0.9642, 6, 0) + " " + rst_pdf_real(1.0, 6, 0) + " " +
                rst_pdf_real(0.8249, 6, 0) + "]";
        if (type == RstLABColorType::itu_instance()) {
            // ITU-T T.42: a code c of n bits means (c - o) x g / (2^n - 1).
            const RstITULABRange* range = RstITULABRange::default_range();
            int bounds[4];
            for (int ch = 1; ch <= 2; ++ch) {
                const RstITULABChannelRange r = range->channel(ch);
                const double top = std::ldexp(1.0, r.bits) - 1.0;
                bounds[(ch - 1) * 2] = itu_bound(-static_cast<double>(r.range) * r.offset / top);
                bounds[(ch - 1) * 2 + 1] = itu_bound((top - r.offset) * r.range / top);
            }
            char text[96];
            std::snprintf(text, sizeof text, " /Range [%d %d %d %d]", bounds[0], bounds[1], bounds[2],
                          bounds[3]);
            line += text;
        } else {
            line += " /Range [-128 127 -128 127]";
        }
        line += " >> ]";
    } else if (type != nullptr && type->is_cmyk()) {
        line += "/DeviceCMYK";
    } else {
        line += "/DeviceRGB";
    }
    write_storage(line.c_str(), true);
}

void RstPDFObject::write_mask_entry(const RstHeader& header, int mask_number) {
    if (header.bits_per_sample == 1) {
        write_storage("/ImageMask true", true);
        return;
    }
    write_storage("/ColorSpace ", false);
    write_storage(header.samples_per_pixel == 1   ? "/DeviceGray"
                  : header.samples_per_pixel == 3 ? "/DeviceRGB"
                                                  : "",
                  false);
    write_storage(" /Mask ", false);
    write_reference(mask_number);
}

void RstPDFObject::write_stream_data(RstRead* reader) {
    write_data(reader, *storage);
}

void RstPDFObject::write_data(RstRead* reader, OutputStorage& target) {
    RstHeader header(reader);
    RstWriteData* writer = nullptr;
    if (header.coding != RstHeader::CODING_RAW) {
        writer = RstWriteCode::create(reader, &target, false);
    } else {
        writer = RstWriteRaw::create(reader, &target, static_cast<uint32_t>(header.raw_line_bytes()), false,
                                     false);
    }
    if (writer == nullptr) {
        return;
    }
    while (writer->write()) {
    }
    const int32_t status = writer->status();
    writer->release();
    if (status <= 0) {
        report(status, "RstPDFObject::write_stream_data");
    }
}

// ---- per-page state ----

void RstPDFObject::reset_page() {
    page = resources = contents = contents_length = image = image_length = 0;
    thumbnail = thumbnail_length = palette = 0;
    for (NumberList* list : {&unmasked_numbers, &masked_image_numbers, &masked_color_numbers}) {
        list->numbers.clear();
        list->count = 0;
        list->cursor = 0;
    }
    xobject_numbers.clear();
    current = 0;
    resolution = kRstDefaultDpi;
}

void RstPDFObject::append_xobject_numbers(std::vector<int>& out) const {
    out.insert(out.end(), xobject_numbers.begin(), xobject_numbers.end());
}

void RstPDFObject::set_object_numbers(const std::vector<int>& unmasked, const std::vector<int>& maskedImages,
                                      const std::vector<int>& maskedColors) {
    unmasked_numbers.numbers = unmasked;
    unmasked_numbers.count = static_cast<int>(unmasked.size());
    masked_image_numbers.numbers = maskedImages;
    masked_image_numbers.count = static_cast<int>(maskedImages.size());
    masked_color_numbers.numbers = maskedColors;
    masked_color_numbers.count = static_cast<int>(maskedColors.size());
}

// ---- canvas visits ----

int32_t RstPDFObject::visit_unmasked_image(RstMRCCanvas::UnmaskedImage&) {
    unmasked_numbers.numbers.at(static_cast<size_t>(unmasked_numbers.cursor)) = current;
    unmasked_numbers.numbers.at(static_cast<size_t>(unmasked_numbers.cursor) + 1) = current + 1;
    unmasked_numbers.cursor += 2;
    current = 2;
    return 1;
}

int32_t RstPDFObject::visit_masked_image(RstMRCCanvas::MaskedImage&) {
    for (int k = 0; k < 3; ++k) {
        masked_image_numbers.numbers.at(static_cast<size_t>(masked_image_numbers.cursor + k)) = current + k;
    }
    masked_image_numbers.cursor += 3;
    current = 3;
    return 1;
}

std::string RstPDFObject::fill_operator(const RstMRCCanvas::ConstantColor& color) {
    const size_t n = color.values.size();
    const RstColorType* type = color.color_type;
    if (type == nullptr || (n != 1 && n != 3 && n != 4)) {
        return {};
    }
    if (n == 1) {
        int value = color.values[0];
        if (color.bits == 1) {
            value = value != 0 ? 255 : 0;
        }
        if (!type->is_gray() || type->is_gray_reverse() || type->is_lstar()) {
            RstPixelColorUInt pixel(type, color.bits, color.values);
            value = pixel.transform_to(RstColorType::gray()).at(0);
        }
        return "\n" + rst_pdf_real(value / 255.0, 2, 5) + " g";
    }
    std::vector<uint8_t> rgb(color.values.begin(), color.values.begin() + 3);
    if (!type->is_rgb()) {
        // The whole colour is converted (a four-channel CMYK colour with all its inks).
        std::vector<uint8_t> values(
            color.values.begin(), color.values.begin() + std::min<size_t>(n, std::max(type->channels(), 1)));
        RstPixelColorUInt pixel(type, 8, values);
        rgb = pixel.transform_to(RstColorType::rgb());
        if (rgb.size() < 3) {
            return {};
        }
    }
    return "\n" + rst_pdf_real(rgb[0] / 255.0, 3, 5) + " " + rst_pdf_real(rgb[1] / 255.0, 3, 5) + " " +
           rst_pdf_real(rgb[2] / 255.0, 3, 5) + " rg";
}

int32_t RstPDFObject::visit_masked_color(RstMRCCanvas::MaskedColor& object) {
    const std::string fill = fill_operator(object.color());
    if (fill.empty()) {
        return 0;
    }
    write_storage(fill.c_str(), false);
    masked_color_numbers.numbers.at(static_cast<size_t>(masked_color_numbers.cursor)) = current;
    masked_color_numbers.cursor += 1;
    current = 1;
    return 1;
}
