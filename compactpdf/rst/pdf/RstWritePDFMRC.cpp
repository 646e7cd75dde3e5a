/*
 * Writes one PDF page from a canvas, a background with images and colours laid over it, some
 * through masks. One create() has a command build the canvas from a page reader; the other takes a
 * finished canvas, and the first ends by calling it. initiate() turns the thumbnail source into
 * the thumbnail itself, so it has to run before write(). write() sends page object, thumbnail and
 * page contents to the manager, then lets each canvas object call back the matching visit method,
 * which codes its readers through code_image() and passes them on.
 */
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"

#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstReverseGray.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScaleIAR.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/jpeg/RstEncodeJPEG.h"
#include "compactpdf/rst/mrc/RstMRCCommand.h"
#include "compactpdf/rst/pdf/PdfReport_internal.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"

#include <algorithm>
#include <memory>

namespace {

RstRead* as_reader(RstRoot* node) {
    return dynamic_cast<RstRead*>(node);
}

} // namespace

RstWritePDFMRC::RstWritePDFMRC(RstMRCCanvas* canvasIn, RstWritePDFManager* managerIn, RstRead* thumbnail,
                               const RstWritePDFMRCOption& optionIn)
    : RstWriteMRC(canvasIn), thumbnail_source(thumbnail), manager(managerIn), option(optionIn) {
    if (thumbnail != nullptr) {
        add_source(thumbnail);
    }
}

RstWritePDFMRC::~RstWritePDFMRC() = default;

// With a null input only the option is judged, which is how the canvas factory calls it. Rotation
// must be a multiple of 90, so 270 passes and 45 does not. With an input, the page size is checked
// too.
bool RstWritePDFMRC::check_option(RstRoot* input, const RstWritePDFMRCOption& option) {
    if (option.rotation % 90u != 0 || option.resolution == 0 || option.jpeg.reduction == 0) {
        return false;
    }
    if (input == nullptr) {
        return true;
    }
    // A page narrower or lower than the reduction is a page too: its reduced images keep a pixel a side.
    RstHeader header(input);
    if (!RstWritePDF::check_page_size(header, option)) {
        return false;
    }
    // Pages must be uncoded, eight bits a sample, without a colour map and with 1, 3 or 4 samples
    // a pixel. One-bit data reaches code_image() only as part of a canvas.
    return header.coding == RstHeader::CODING_RAW && !header.colormap && header.bits_per_sample == 8 &&
           (header.samples_per_pixel == 1 || header.samples_per_pixel == 3 || header.samples_per_pixel == 4);
}

// Splits the page into two branches: the first is returned for the thumbnail, the second goes to
// the command that builds the canvas. A null *canvas afterwards is the caller's sign of failure,
// which is why it is cleared first.
RstRead* RstWritePDFMRC::make_canvas(RstRoot* input, RstMRCCommand* command, unsigned resolution,
                                     RstMRCCanvas** canvas) {
    *canvas = nullptr;
    RstRead* reader = dynamic_cast<RstRead*>(input);
    RstDivide* divide = reader == nullptr ? nullptr : RstDivide::create(reader, 0, 8);
    if (divide == nullptr) {
        return nullptr;
    }
    RstRead* first = divide->create_reader();
    if (first == nullptr) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFMRC::create");
        return nullptr;
    }
    *canvas = command->make(divide->create_reader(), static_cast<double>(resolution));
    return first;
}

RstWritePDFMRC* RstWritePDFMRC::create(RstRoot* input, RstWritePDFManager* manager, RstMRCCommand* command,
                                       const RstWritePDFMRCOption* optionIn) {
    // The page is this factory's from the first line: a refusal of the option, a failed segmentation or a
    // status raised on the way releases it with everything that was built over it.
    RstRootPtr owned(input);
    const RstWritePDFMRCOption defaults(kRstDefaultDpi, false, 0);
    const RstWritePDFMRCOption& option = optionIn != nullptr ? *optionIn : defaults;
    if (input == nullptr || manager == nullptr || command == nullptr) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFMRC::create");
        return nullptr;
    }
    RstCreateGuard guard(input);
    if (!check_option(input, option)) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFMRC::create");
        return nullptr;
    }
    RstMRCCanvas* canvas = nullptr;
    RstRead* first = make_canvas(input, command, static_cast<unsigned>(option.resolution), &canvas);
    if (canvas == nullptr) {
        return nullptr;
    }
    if (first == nullptr) {
        delete canvas;
        pdf_writer::report(INVALID_PARAM, "RstWritePDFMRC::create");
        return nullptr;
    }
    // The first branch serves only the thumbnail. When none is wanted it is released at once, and
    // null tells the canvas factory to do without.
    RstRoot* thumbnail = first;
    if (!option.thumbnail) {
        first->release();
        thumbnail = nullptr;
    }
    RstWritePDFMRC* node = create(canvas, manager, thumbnail, &option);
    // The page is let go only once a node exists. On null both holders keep their claim and let
    // the page go on return.
    if (node != nullptr) {
        guard.disarm();
        owned.hand_over(); // held through the canvas objects' branches now
    }
    return node;
}

// Owns the canvas from the first line, so a refusal deletes it as well. A null thumbnail source is
// allowed and means no thumbnail, but one that is not a reader is refused.
RstWritePDFMRC* RstWritePDFMRC::create(RstMRCCanvas* canvas, RstWritePDFManager* manager,
                                       RstRoot* thumbnailSource, const RstWritePDFMRCOption* optionIn) {
    std::unique_ptr<RstMRCCanvas> owned(canvas);
    RstCreateGuard guard(thumbnailSource);
    const RstWritePDFMRCOption defaults(kRstDefaultDpi, false, 0);
    const RstWritePDFMRCOption& option = optionIn != nullptr ? *optionIn : defaults;
    if (canvas == nullptr || manager == nullptr || !check_option(nullptr, option)) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFMRC::create");
        return nullptr;
    }
    if (canvas->width < 1 || canvas->height < 1) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFMRC::create");
        return nullptr;
    }
    RstRead* thumbnail = nullptr;
    if (thumbnailSource != nullptr) {
        thumbnail = dynamic_cast<RstRead*>(thumbnailSource);
        if (thumbnail == nullptr) {
            pdf_writer::report(INVALID_PARAM, "RstWritePDFMRC::create");
            return nullptr;
        }
    }
    auto* node = new RstWritePDFMRC(owned.release(), manager, thumbnail, option);
    return rst_create_end(node, guard);
}

// Describes the page by its background: one sample for grey, three for any other colour type and
// also when the type is unknown (null).
void RstWritePDFMRC::header(RstHeader& out) {
    out = RstHeader();
    out.width = canvas->width;
    out.height = canvas->height;
    out.bits_per_sample = 8;
    const RstColorType* type = canvas->background().color_type;
    out.samples_per_pixel = type != nullptr && type->is_gray() ? 1 : 3;
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
    out.coding = RstHeader::CODING_JPEG;
    out.color_type = type;
}

// Replaces the page-sized source by the thumbnail made from it. The member is emptied first and
// stays null if no thumbnail reader results, in which case the step fails.
bool RstWritePDFMRC::initiate() {
    if (thumbnail_source == nullptr) {
        return true;
    }
    RstRead* source = thumbnail_source;
    thumbnail_source = nullptr;
    RstRoot* thumb = RstWritePDF::make_thumbnail(source, option.rotation);
    thumbnail_source = dynamic_cast<RstRead*>(thumb);
    if (thumbnail_source == nullptr) {
        return false;
    }
    add_source(thumbnail_source);
    return true;
}

// Works once; a second call returns false without writing. The geometry is set before the page
// object is written, and page_done() comes after the last canvas object.
bool RstWritePDFMRC::write() {
    if (written) {
        return false;
    }
    written = true;
    OutputStorage* storage = manager->storage();
    const int32_t start = storage->tell();
    RstHeader page;
    header(page);
    manager->set_page_geometry(option);
    manager->write_page_object(page, thumbnail_source, option.resolution, option.rotation);
    // The page object has already been given the thumbnail reader, so this must follow it. The
    // member is cleared before the reader is handed over, so that it is not used from here again.
    if (thumbnail_source != nullptr) {
        RstRead* thumb = thumbnail_source;
        thumbnail_source = nullptr;
        manager->add_thumbnail(thumb);
    }
    // On failure no canvas object is written and page_done() is not called; the status tells the
    // caller why.
    if (!manager->write_canvas_contents(page, *canvas)) {
        m_status = INVALID_DATA;
        return false;
    }
    for (RstMRCCanvas::MRCObject* object : canvas->objects) {
        object->accept(*this);
    }
    manager->page_done();
    // Counts everything the page added to the storage, thumbnail included: from position 1000 to
    // 5000 makes 4000 bytes.
    m_writtenBytes = storage->tell() - start;
    return true;
}

// An owned manager is destroyed before the base lets go of the rest, and the pointer is cleared so
// that it cannot be destroyed twice.
void RstWritePDFMRC::release() noexcept {
    if (owns_manager && manager != nullptr) {
        manager->destroy();
        manager = nullptr;
    }
    RstWriteMRC::release();
}

// Chooses the coding by the image's own header, read before any scaling. Null stays null, and data
// already coded passes unchanged, without reduction. The role matters only for one-bit samples;
// deeper ones are reduced and coded as JPEG either way.
RstRead* RstWritePDFMRC::code_image(RstRead* image, ImageRole role) {
    if (image == nullptr) {
        return nullptr;
    }
    const RstHeader header(image);
    if (header.coding != RstHeader::CODING_RAW) {
        return image;
    }
    RstRoot* node = image;
    if (header.bits_per_sample == 1) {
        if (role == ImageRole::Mask) {
            // Masks keep the canvas resolution; their set bits are the painted pixels.
            return as_reader(RstEncodeMMR::create(node, nullptr));
        }
        // A bilevel picture is reduced by nearest neighbour; the coder codes 1 bits black, so grey
        // (0 = black) is reversed first, and the image is declared grey again for the reader.
        node = RstScaleNN::create(node, reduced_side(header.width), reduced_side(header.height));
        // An image without a colour type counts as ordinary grey here and is reversed as well.
        if (header.color_type == nullptr || !header.color_type->is_gray_reverse()) {
            node = RstReverseGray::create(node, nullptr);
        }
        node = RstEncodeMMR::create(node, nullptr);
        // Starts from the coder's own header, so that only the colour type differs from what the
        // coder declares.
        RstHeader declared(node);
        declared.color_type = RstColorType::gray();
        return RstReinterpret::create(as_reader(node), declared);
    }
    // This scaler takes factors, not target sizes, so the limit is put on the factor. With a
    // reduction of 4, an object 3 wide and 200 high gets 3 across and 4 down.
    const auto r = static_cast<uint32_t>(option.jpeg.reduction);
    // Never reduce a side below one pixel: a small object keeps at least one.
    const uint32_t xFactor = std::min<uint32_t>(r, static_cast<uint32_t>(std::max<int32_t>(header.width, 1)));
    const uint32_t yFactor =
        std::min<uint32_t>(r, static_cast<uint32_t>(std::max<int32_t>(header.height, 1)));
    node = RstScaleIAR::create(node, xFactor, yFactor);
    if (header.samples_per_pixel == 3 && header.color_type != nullptr && !header.color_type->is_ycbcr()) {
        // PDF readers take a three-component DCT image for YCbCr; other colour types are converted so that
        // the colours come back as they went in.
        node = RstTransformColorTo::create(as_reader(node), RstColorType::ycbcr());
    }
    return RstEncodeJPEG::create(as_reader(node), &option.jpeg);
}

// Rounds down but never below one pixel: with a reduction of 4, 2550 gives 637 and 3 gives 1.
int32_t RstWritePDFMRC::reduced_side(int32_t pixels) const {
    const int32_t r = option.jpeg.reduction > 0 ? option.jpeg.reduction : 1;
    return std::max<int32_t>(pixels / r, 1);
}

int32_t RstWritePDFMRC::visit_unmasked_image(RstMRCCanvas::UnmaskedImage& object) {
    manager->add_unmasked_image(code_image(object.image(), ImageRole::Picture));
    return 1;
}

// The two readers are coded independently: a one-bit mask keeps its full size while the picture
// may be reduced, so their pixel sizes can differ.
int32_t RstWritePDFMRC::visit_masked_image(RstMRCCanvas::MaskedImage& object) {
    RstRead* image = code_image(object.image(), ImageRole::Picture);
    RstRead* mask = code_image(object.mask(), ImageRole::Mask);
    manager->add_masked_image(mask, image);
    return 1;
}

// The colour is constant, so only the mask is coded; the colour goes to the manager as it stands,
// with its type beside it.
int32_t RstWritePDFMRC::visit_masked_color(RstMRCCanvas::MaskedColor& object) {
    manager->add_masked_color(code_image(object.mask(), ImageRole::Mask), object.color(),
                              object.color().color_type);
    return 1;
}
