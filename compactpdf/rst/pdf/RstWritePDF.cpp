/*
 * Writes one raster image as one page of a PDF whose objects a shared manager emits. The static
 * factory checks size, format and options, settles the input's coding and polarity, and splits the
 * input through a divider so that the page image and an optional thumbnail can read the same
 * source. Initiation builds the chain of converters and coders, has the manager write everything
 * that precedes the image data, and sets up the data writer. Writing then only runs that data
 * writer, and teardown flushes it before the image is closed, so the calls must come in that
 * order.
 */
#include "compactpdf/rst/pdf/RstWritePDF.h"

#include "compactpdf/rst/bilevel/RstEncodeMH.h"
#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMR.h"
#include "compactpdf/rst/colour/RstApplyColormap.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstReverseGray.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"
#include "compactpdf/rst/framework/RstWriteCode.h"
#include "compactpdf/rst/framework/RstWriteRaw.h"
#include "compactpdf/rst/geometry/RstRotate90.h"
#include "compactpdf/rst/geometry/RstScaleIAR.h"
#include "compactpdf/rst/geometry/RstScaleLI.h"
#include "compactpdf/rst/jpeg/RstEncodeJPEG.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/pdf/PdfReport_internal.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"

#include <algorithm>

namespace {

constexpr const char* kCreate = "RstWritePDF::create()";

// Gives null for a null node as well as for a node that is not a reader, so one null check after a
// chain of converters covers both.
RstRead* as_read(RstRoot* node) {
    return dynamic_cast<RstRead*>(node);
}

// The CCITT coder of a compression number (1 MH, 2 MR, 3 MMR); null for any other number.
RstRoot* ccitt_coder(RstRoot* source, int compression) {
    // Only 1 to 3 build a coder. Callers treat null as failure, whether the number was unknown or
    // the coder could not be made.
    switch (compression) {
    case 1:
        return RstEncodeMH::create(source, nullptr);
    case 2:
        return RstEncodeMR::create(source, nullptr);
    case 3:
        return RstEncodeMMR::create(source, nullptr);
    default:
        return nullptr;
    }
}

} // namespace

// Only stores its arguments. The branch becomes the node's source, from which initiate() later
// reads the header, and nothing reaches the manager yet.
RstWritePDF::RstWritePDF(RstRead* branch, RstDivide* divideIn, RstWritePDFManager* managerIn,
                         const RstWritePDFOption& optionIn, bool inputIsCode)
    : RstWrite(branch), divide(divideIn), input_is_code(inputIsCode), option(optionIn), manager(managerIn) {}

RstWritePDF::~RstWritePDF() = default;

// Limits each side to 32767 pixels, at least 0.04 inch and less than 200 inches at the page's
// resolution. The zero test comes first because the resolution is a divisor below.
bool RstWritePDF::check_page_size(const RstHeader& header, const RstWritePDFPageOption& option) {
    if (option.resolution == 0) {
        pdf_writer::report(INVALID_PARAM, kCreate);
        return false;
    }
    const int r = option.resolution;
    // The unsigned cast turns a negative size into a huge one, which the first test refuses; the
    // 64-bit product cannot overflow. At 300 dpi, 12 pixels give 1200 / 300 = 4 and pass, while 11
    // give 3 and fail. At 100 dpi, 19999 pixels pass and 20000 make exactly 200 inches, which is
    // refused.
    auto side_fits = [r](int32_t pixels) {
        return static_cast<uint32_t>(pixels) <= 0x7FFFu && static_cast<int64_t>(pixels) * 100 / r >= 4 &&
               static_cast<double>(pixels) / r < 200.0;
    };
    if (header.sample_format != RstHeader::SAMPLE_UNSIGNED || !side_fits(header.width) ||
        !side_fits(header.height)) {
        pdf_writer::report(INVALID_DATA, kCreate);
        return false;
    }
    return true;
}

bool RstWritePDF::check_format(const RstHeader& h, const RstWritePDFOption& option) {
    if (!check_page_size(h, option)) {
        return false;
    }
    // Two sample layouts pass: one bit with one sample, or eight bits with one, three or four
    // samples.
    const bool bilevel = h.bits_per_sample == 1 && h.samples_per_pixel == 1;
    const bool byteSamples = h.bits_per_sample == 8 && (h.samples_per_pixel == 1 ||
                                                        h.samples_per_pixel == 3 || h.samples_per_pixel == 4);
    if (!bilevel && !byteSamples) {
        pdf_writer::report(INVALID_DATA, kCreate);
        return false;
    }
    const RstColorType* t = h.color_type;
    // The colour type matters only for compression 0: there an image that is not plain bilevel
    // needs eight bits and one of the listed colour types, so a missing type is refused.
    const bool colourOk = (bilevel && !h.colormap) || option.compression != 0 ||
                          (h.bits_per_sample == 8 && t != nullptr &&
                           (t->is_rgb() || t->is_lab() || t->is_ycbcr() || t->is_cmyk() || t->is_gray() ||
                            t->is_gray_reverse()));
    if (!colourOk) {
        pdf_writer::report(INVALID_DATA, kCreate);
        return false;
    }
    const bool raw = h.coding == RstHeader::CODING_RAW;
    const int c = option.compression;
    // Raw bilevel takes compression 0 to 3; raw 8-bit data with one or three samples takes 0, or 4
    // when it has no colormap. Otherwise the input's own coding must equal the requested
    // compression, which is how data that is already coded passes through unchanged.
    const bool codingOk =
        (raw && bilevel && c >= 0 && c <= 3) ||
        (raw && h.bits_per_sample == 8 && (h.samples_per_pixel == 1 || h.samples_per_pixel == 3) &&
         (c == 0 || (c == 4 && !h.colormap))) ||
        h.coding == c;
    if (!codingOk || option.rotation % 90u != 0) {
        pdf_writer::report(INVALID_PARAM, kCreate);
        return false;
    }
    return true;
}

RstWritePDF* RstWritePDF::create(RstRoot* input, RstWritePDFManager* manager,
                                 const RstWritePDFOption* optionIn) {
    // The input is this factory's from the first line: a refusal, a failed initiation or a status raised on
    // the way releases it with everything that was built over it (the guard, going first, marks it failed).
    RstRootPtr owned(input);
    if (input == nullptr || manager == nullptr) {
        pdf_writer::report(INVALID_PARAM, kCreate);
        return nullptr;
    }
    RstCreateGuard guard(input);
    RstHeader header(input);
    // Without options the compression is the input's own coding, so coded data is kept as it is,
    // at the default resolution, with no thumbnail and no rotation.
    RstWritePDFOption option =
        optionIn != nullptr ? *optionIn : RstWritePDFOption(header.coding, kRstDefaultDpi, false, 75, 0, 0);
    // Run-length bilevel input is recoded to CCITT here, before the format check. The caller has
    // to choose the coder, hence the demand for options and a compression of 1 to 3.
    if (header.coding == RstHeader::CODING_RLE_BILEVEL) {
        if (optionIn == nullptr) {
            pdf_writer::report(INVALID_PARAM, kCreate);
            return nullptr;
        }
        if (option.compression < 1 || option.compression > 3) {
            pdf_writer::report(INVALID_DATA, kCreate);
            return nullptr;
        }
        input = ccitt_coder(input, option.compression);
        if (input == nullptr) {
            return nullptr;
        }
        // Read again so that the checks below judge the coder's output and not the run-length
        // input.
        header = RstHeader(input);
    }
    if (!check_format(header, option)) {
        return nullptr;
    }
    const bool inputIsCode = RstReadCode::is_code_reader(input);
    // Compressions 1 to 3 are left out because initiate() settles the polarity for the CCITT
    // coders itself; reversing here as well would only add a step it has to undo.
    if (header.samples_per_pixel == 1 && header.coding == RstHeader::CODING_RAW &&
        header.color_type != nullptr && header.color_type->is_gray_reverse() &&
        (option.compression < 1 || option.compression > 3)) {
        // Written as ordinary grey, which is what PDF readers take a one-component image for.
        input = RstReverseGray::create(input, nullptr);
    }
    RstRead* reader = as_read(input);
    if (reader == nullptr) {
        pdf_writer::report(INVALID_PARAM, kCreate);
        return nullptr;
    }
    // The caller's divide mode applies only to raw samples; coded input always gets mode 0.
    const int mode = header.coding == RstHeader::CODING_RAW && !inputIsCode ? option.divide_mode : 0;
    RstDivide* divide = RstDivide::create(reader, mode, 8);
    if (divide == nullptr) {
        return nullptr;
    }
    // Up to three readers are drawn from the divider: this one as the node's source, then one for
    // the image data and one for the thumbnail, both made in initiate().
    RstRead* branch = divide->create_reader();
    auto* node = new RstWritePDF(branch, divide, manager, option, inputIsCode);
    if (rst_create_end(node, guard) == nullptr) {
        return nullptr;
    }
    owned.hand_over(); // held by the node now
    return node;
}

// Builds the data chain on its own reader, then has the manager write the page's parts in file
// order. The data writer comes last because it writes into the manager's storage, right after the
// image has been begun.
bool RstWritePDF::initiate() {
    RstRead* branch = sources().empty() ? nullptr : as_read(sources().front());
    if (branch == nullptr || divide == nullptr) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, kCreate);
        return false;
    }
    RstHeader h(branch);
    RstRoot* data = divide->create_reader();
    add_source(data); // held by this node until the data writer takes it
    RstRead* thumbnail = nullptr;
    // A thumbnail needs samples, so coded input gets none. If making it fails, the pointer stays
    // null and the page is written without it.
    if (option.thumbnail && h.coding == RstHeader::CODING_RAW && !input_is_code) {
        RstRoot* thumbBranch = divide->create_reader();
        thumbnail = as_read(make_thumbnail(thumbBranch, option.rotation));
    }
    // Remembers the reader this node holds, since data moves on to the end of the chain as
    // converters are added. Only this first reader is released from the node at the end.
    RstRoot* held = data;
    if (h.coding == RstHeader::CODING_RAW) {
        if (option.compression != 0 && h.bits_per_sample == 1 && h.samples_per_pixel == 1) {
            if (h.color_type == nullptr || !h.color_type->is_gray_reverse()) {
                // The CCITT coders code 1 bits as black.
                data = RstReverseGray::create(data, nullptr);
            }
            data = ccitt_coder(data, option.compression);
            if (data == nullptr) {
                pdf_writer::report(INVALID_PARAM, kCreate);
                return false;
            }
            // Declared grey: PDF readers decode CCITT black back to 0.
            h.color_type = RstColorType::gray();
            // Labelling the data with its compression sends it down the coded path below: with
            // compression 3 the coding becomes 3, equals the option, and the bytes go to the code
            // writer.
            h.coding = option.compression;
            data = RstReinterpret::create(as_read(data), h);
        } else if (option.compression == 4) {
            // Three-sample data is brought to YCbCr before the JPEG coder; one-sample data goes in
            // as it is.
            if (h.samples_per_pixel == 3) {
                data = RstTransformColorTo::create(as_read(data), RstColorType::ycbcr());
            }
            const RstEncodeJPEGOption jpeg(option.quality, RST_JPEG_SAMPLING_422);
            data = RstEncodeJPEG::create(as_read(data), &jpeg);
        } else if (option.compression != 0) {
            pdf_writer::report(INVALID_PARAM, kCreate);
            return false;
        } else if (h.samples_per_pixel == 3) {
            // The format check also lets Lab and YCbCr through, so uncompressed three-sample data
            // is converted to RGB here.
            data = RstTransformColorTo::create(as_read(data), RstColorType::rgb());
        }
    } else if (h.bits_per_sample == 1 && h.samples_per_pixel == 1 && h.color_type != nullptr &&
               h.color_type->is_gray_reverse()) {
        // The data is already coded, so only its declared colour changes, as for the bilevel data
        // coded above.
        h.color_type = RstColorType::gray();
        data = RstReinterpret::create(as_read(data), h);
    }
    RstRead* dataReader = as_read(data);
    if (dataReader == nullptr) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, kCreate);
        return false;
    }
    // Taken from the end of the chain, so that the page object, the contents and the image
    // describe the data that is really written, not the input.
    h = RstHeader(dataReader);

    manager->set_page_geometry(option);
    manager->write_page_object(h, thumbnail, option.resolution, option.rotation);
    if (thumbnail != nullptr) {
        manager->add_thumbnail(thumbnail);
    }
    manager->write_page_contents(h);
    manager->begin_image(h);
    // Raw samples are written line by line with the header's line size; coded data is copied as
    // code. Any other pairing is refused.
    if (h.coding == RstHeader::CODING_RAW && !input_is_code) {
        writer = RstWriteRaw::create(dataReader, manager->storage(),
                                     static_cast<uint32_t>(h.raw_line_bytes()), false, false);
    } else if (h.coding == option.compression) {
        writer = RstWriteCode::create(dataReader, manager->storage(), false);
    } else {
        pdf_writer::report(INVALID_PARAM, kCreate);
        return false;
    }
    // The data writer holds the data chain now.
    held->end(this);
    return writer != nullptr;
}

bool RstWritePDF::write() {
    return writer != nullptr && writer->write();
}

// Closes the image in a fixed order: the data writer first, because its release flushes the
// remaining bytes, then the image, then the manager if this node owns it.
void RstWritePDF::end(RstRoot* by) noexcept {
    RstTeardownScope scope;
    if (writer != nullptr) {
        const int32_t status = writer->status();
        RstWriteData* w = writer;
        writer = nullptr;
        // The data writer flushes its buffer when it goes; a failure there is only recorded (teardown
        // does not raise), so the last status tells whether the image reached the storage whole.
        RstEnvironment* environment = RstEnvironment::instance();
        // The last status is set to 1 so that a failure during release stands out. If release
        // leaves it positive, the earlier status is put back, so an older failure of -1 is not
        // lost; if release fails, its own status stays.
        const int32_t before = environment->exchange_status(1);
        w->release();
        const bool flushFailed = environment->last_status() <= 0;
        if (!flushFailed) {
            environment->exchange_status(before);
        }
        // Must precede end_image(), so that the manager knows the data is incomplete when the
        // image is closed.
        if (status <= 0 || flushFailed) {
            manager->abandon_image();
        }
    }
    // The flag is set before the call, so a repeated end() closes the image only once, even if the
    // first attempt raised. The exception is caught because this method may not throw.
    if (!image_ended && manager != nullptr) {
        image_ended = true;
        try {
            manager->end_image();
        } catch (...) {
            // Reported; the document is left unfinished.
        }
    }
    if (owns_manager && manager != nullptr) {
        manager->destroy();
        manager = nullptr;
    }
    RstWrite::end(by);
}

// Turns a reader into a small JPEG: colormap applied, grey or YCbCr samples, reduction,
// interpolation, rotation, coding. Gives null if the chain could not be completed.
RstRoot* RstWritePDF::make_thumbnail(RstRoot* input, unsigned rotation) {
    if (input == nullptr || rotation % 90u != 0) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDF::make_thumbnail");
        return nullptr;
    }
    RstCreateGuard guard(input);
    RstRoot* node = input;
    RstHeader h(node);
    // Applying the colormap changes the sample layout, so the header is read again before the
    // colour steps depend on it.
    if (h.colormap) {
        node = RstApplyColormap::create(node);
        h = RstHeader(node);
    }
    // The long side becomes 105 pixels; the short side keeps the aspect ratio but never drops below one
    // pixel, so a very long narrow page still gets a thumbnail.
    constexpr int32_t kSide = 105;
    int32_t newWidth = kSide;
    int32_t newHeight = kSide;
    // A page of 2480 x 3508 gets 2480 * 105 / 3508 = 74 by 105. The products are 64-bit, and the
    // height test avoids a division by zero.
    if (h.width > h.height) {
        newHeight = static_cast<int32_t>(int64_t(h.height) * kSide / h.width);
    } else if (h.height > 0) {
        newWidth = static_cast<int32_t>(int64_t(h.width) * kSide / h.height);
    }
    newWidth = std::max<int32_t>(newWidth, 1);
    newHeight = std::max<int32_t>(newHeight, 1);
    if (h.samples_per_pixel == 1) {
        if (h.color_type != nullptr && h.color_type->is_gray_reverse()) {
            node = RstReverseGray::create(node, nullptr);
        }
        // One-bit samples become 8-bit ones so that the area reduction can produce greys.
        if (h.bits_per_sample == 1) {
            node = RstConvertBits1To8::create(node, 0, 255);
        }
    } else if (h.samples_per_pixel == 3) {
        node = RstTransformColorTo::create(as_read(node), RstColorType::ycbcr());
    }
    // A whole-factor area reduction first, taken from the height, then interpolation to the final size.
    // The factor never exceeds a side, so a wide page is not reduced to nothing.
    uint32_t factor = static_cast<uint32_t>(h.height / kSide);
    // For 2480 x 3508 the factor is 3508 / 105 = 33, leaving interpolation a small step to 74 x
    // 105. For 10 x 10500 it would be 100 and is capped at 10. Below 105 lines it is 0 and this
    // reduction is skipped.
    factor = std::min<uint32_t>(factor, static_cast<uint32_t>(std::max<int32_t>(h.width, 1)));
    if (factor >= 1) {
        node = RstScaleIAR::create(node, factor, factor);
    }
    node = RstScaleLI::create(node, newWidth, newHeight);
    // Rotation follows scaling because the target size was worked out for the unrotated page; a
    // quarter turn makes 74 x 105 into 105 x 74.
    node = RstRotate90::create(node, static_cast<int>(rotation), true);
    node = RstEncodeJPEG::create(as_read(node), nullptr);
    // The guard is disarmed only for a complete chain; on failure it still acts on the input when
    // it goes out of scope.
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}

// Entry point for layered pages. It only forwards, but the order differs: here the command comes
// before the option, as RstWritePDFMRC::create() expects.
RstRoot* RstWritePDF::create_mrc(RstRoot* input, RstWritePDFManager* manager, RstMRCCommand* command,
                                 const RstWritePDFMRCOption* option) {
    return RstWritePDFMRC::create(input, manager, command, option);
}
