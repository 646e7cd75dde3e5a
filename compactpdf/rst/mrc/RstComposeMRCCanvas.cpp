// Canvas composition: the background raster is made first; then every object is decoded, scaled to its
// place at the output size, brought to the attribute (depth and colour type) chosen for the whole page and
// pasted over what was composed so far, through its mask where it has one. Each paste is one node of the
// pipeline, so the page is composed line by line when the result is read.
//
// The attribute is chosen from every object before the first paste. Choosing it from the first object
// alone would turn the rest of the page into that object's colour type: a gray photograph painted first
// would make every later colour object gray.
#include "compactpdf/rst/mrc/RstComposeMRCCanvas.h"

#include "compactpdf/rst/bilevel/RstDecodeMH.h"
#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/bilevel/RstDecodeMR.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT85.h"
#include "compactpdf/rst/colour/RstApplyColormap.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadProcessBridge.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/geometry/RstScalePP.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRaw.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperationCommand.h"
#include "compactpdf/rst/ops/RstPixelConditionalOperation.h"
#include "compactpdf/rst/ops/RstToneReduction.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace rst_compose_canvas {

constexpr const char* kCreateText = "RstComposeMRCCanvas::create()";
constexpr const char* kDecodeText = "RstComposeMRCCanvas::MRCObjectVisitor::decode()";

int32_t report(int32_t status, const char* text) {
    return RstEnvironment::instance()->report(nullptr, status, text);
}

/// Reports a failure of a visit's step and ends the step, also when no observer raises the report.
[[noreturn]] void fail(int32_t status, const char* text) {
    report(status, text);
    throw RstStatus(status);
}

/// Ends the step after a factory answered null: with the factory's own report, or -1 when it made none.
[[noreturn]] void fail_after_null() {
    const int32_t status = RstEnvironment::instance()->last_status();
    if (status > 0) {
        fail(NOT_ENOUGH_MEMORY, kCreateText);
    }
    throw RstStatus(status);
}

/// The depth and colour type every pasted raster is brought to.
struct Attribute {
    int32_t bits = 8;
    const RstColorType* color_type = nullptr;
};

/// The colour type of h, or the usual one of its channel count when it names none.
const RstColorType* color_type_of(const RstHeader& h) {
    if (h.color_type != nullptr) {
        return h.color_type;
    }
    const int32_t channels = h.colormap ? h.colormap->channels() : h.samples_per_pixel;
    switch (channels) {
    case 1:
        return RstColorType::gray();
    case 3:
        return RstColorType::rgb();
    case 4:
        return RstColorType::cmyk();
    default:
        return RstColorType::unknown();
    }
}

/// Bits of the samples a reader of h gives once decoded and its colour map applied.
int32_t decoded_bits(const RstHeader& h) {
    return h.colormap ? h.colormap->bits() : h.bits_per_sample;
}

/// Output rectangle of an object: size truncated after adding one half, place rounded half away from 0.
struct Placement {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

Placement place(const RstMRCCanvas::MRCObject& o, double xScale, double yScale) {
    Placement p;
    p.w = static_cast<int32_t>(std::trunc((o.right - o.left + 1) * xScale + 0.5));
    p.h = static_cast<int32_t>(std::trunc((o.bottom - o.top + 1) * yScale + 0.5));
    p.x = static_cast<int32_t>(std::lround(o.left * xScale));
    p.y = static_cast<int32_t>(std::lround(o.top * yScale));
    return p;
}

/// Replaces the node held by r with stage, a node made over it; a factory that answered null without
/// raising (no observer installed) still ends the visit with a failure.
void advance(RstRootPtr& r, RstRoot* stage) {
    if (!r.advance(stage)) {
        fail_after_null();
    }
}

/// Replaces the coded node held by r with a Reader over its bytes, drained into memory (the decoders
/// need a storage they can seek in).
template <class Reader, class... Option> void decode_through_memory(RstRootPtr& r, Option... option) {
    auto* coded = static_cast<RstRead*>(r.hand_over());
    r.reset(RstReadProcessBridge<Reader>::create(coded, option..., nullptr));
    if (!r) {
        fail_after_null();
    }
}

/// The decoders of codings 9 (byte run-length) and 10 (PackBits), installed from above.
std::atomic<RstComposeMRCCanvas::CodedDecoder>& byte_decoder(int32_t coding) {
    static std::atomic<RstComposeMRCCanvas::CodedDecoder> decoders[2] = {{nullptr}, {nullptr}};
    return decoders[coding == RstHeader::CODING_PACKBITS ? 1 : 0];
}

/// Replaces the coded reader held by r with its decoding, by the coding of its header.
void decode(RstRootPtr& r) {
    const RstHeader h(r.get());
    switch (h.coding) {
    case RstHeader::CODING_RAW:
        return;
    case RstHeader::CODING_MH:
        advance(r, RstDecodeMH::create(r.get(), nullptr));
        break;
    case RstHeader::CODING_MR:
        advance(r, RstDecodeMR::create(r.get(), nullptr));
        break;
    case RstHeader::CODING_MMR:
        advance(r, RstDecodeMMR::create(r.get(), nullptr));
        break;
    case RstHeader::CODING_JPEG: {
        decode_through_memory<RstReadJPEG>(r);
        // JPEG data carries no colour space of its own: three components decode as YCbCr unless their
        // record says they are RGB (a PDF image whose data was coded without the colour transform).
        RstHeader decoded(r.get());
        if (h.color_type == RstColorType::rgb() && decoded.color_type == RstColorType::ycbcr()) {
            decoded.color_type = RstColorType::rgb();
            advance(r, RstReinterpret::create(static_cast<RstRead*>(r.get()), decoded));
        }
        return;
    }
    case RstHeader::CODING_JBIG:
        decode_through_memory<RstReadJBIGT85>(r, static_cast<RstReadJBIGT85Header*>(nullptr));
        return;
    case RstHeader::CODING_SUN_RLE:
    case RstHeader::CODING_PACKBITS:
        if (RstComposeMRCCanvas::CodedDecoder decoder = byte_decoder(h.coding).load()) {
            advance(r, decoder(static_cast<RstRead*>(r.get())));
            return;
        }
        fail(NOT_IMPLEMENTED, kDecodeText);
    case RstHeader::CODING_RLE_BILEVEL:
        break;
    default:
        fail(NOT_IMPLEMENTED, kDecodeText);
    }
    advance(r, RstDecodeRLE::create(r.get()));
}

/// Brings the raster held by r to the attribute: colour maps are applied, depths and colour types
/// converted. A bilevel raster on a bilevel page keeps its polarity; the paste inverts it where needed.
void conform(RstRootPtr& r, const Attribute& target) {
    RstHeader h(r.get());
    if (h.colormap) {
        advance(r, RstApplyColormap::create(r.get()));
        h = RstHeader(r.get());
    }
    if (target.bits == 8) {
        if (h.bits_per_sample == 1) {
            advance(r, RstConvertBits1To8::create(r.get(), 0, 255));
        }
        if (color_type_of(h) != target.color_type) {
            advance(r, RstTransformColorTo::create(r.get_as<RstRead>(), target.color_type));
        }
        return;
    }
    if (h.bits_per_sample == 8) {
        if (color_type_of(h) != RstColorType::gray()) {
            advance(r, RstTransformColorTo::create(r.get_as<RstRead>(), RstColorType::gray()));
        }
        advance(r, RstConvertBits8To1Threshold::create(r.get(), 127));
    }
}

/// Runs the steps of one visit: the environment's last status is set to 1 for them and put back after
/// them unless they failed; a failure raised inside ends the steps and is answered.
template <class Steps> int32_t run_visit(Steps steps) {
    RstEnvironment* env = RstEnvironment::instance();
    const int32_t saved = env->exchange_status(1);
    try {
        steps();
    } catch (const RstStatus&) {
    }
    const int32_t found = env->last_status();
    if (found > 0) {
        env->exchange_status(saved);
    }
    return found;
}

/// Finds the attribute of the whole page from the headers of its objects (opened and let go at once).
class AttributeSurvey : public RstMRCCanvas::ObjectVisitor {
public:
    AttributeSurvey(double xScale, double yScale) : m_xScale(xScale), m_yScale(yScale) {}

    int32_t visit_unmasked_image(RstMRCCanvas::UnmaskedImage& o) override {
        add_image(o, o.image());
        return 1;
    }
    int32_t visit_masked_image(RstMRCCanvas::MaskedImage& o) override {
        add_image(o, o.image());
        return 1;
    }
    int32_t visit_masked_color(RstMRCCanvas::MaskedColor& o) override {
        if (visible(o)) {
            add(o.color().bits, o.color().color_type);
        }
        return 1;
    }

    /// 8 bits when any object has more than 1, else 1; without objects the background's depth. An 8-bit
    /// page takes the colour type its 8-bit objects and the background share, gray when all of them have
    /// one channel, RGB otherwise; a page whose 8-bit objects are all CMYK over a gray (or CMYK) background
    /// stays CMYK, gray becoming black ink, so that CMYK pages keep their inks.
    Attribute result(const RstMRCCanvas::ConstantColor& background) const {
        Attribute a;
        a.bits = m_objects == 0 ? (background.bits > 1 ? 8 : 1) : (m_wide ? 8 : 1);
        if (a.bits == 1) {
            a.color_type = RstColorType::gray();
            return a;
        }
        const RstColorType* ground =
            background.color_type != nullptr ? background.color_type : RstColorType::gray();
        const bool inkGround = ground == RstColorType::cmyk() || ground->channels() == 1;
        if (inkGround && !m_types.empty() &&
            std::all_of(m_types.begin(), m_types.end(),
                        [](const RstColorType* t) { return t == RstColorType::cmyk(); })) {
            a.color_type = RstColorType::cmyk();
            return a;
        }
        std::vector<const RstColorType*> types = m_types;
        types.push_back(background.color_type != nullptr ? background.color_type : RstColorType::gray());
        bool same = true;
        bool oneChannel = true;
        for (const RstColorType* t : types) {
            same = same && t == types.front();
            oneChannel = oneChannel && t->channels() == 1;
        }
        a.color_type = same && types.front()->channels() > 0
                           ? types.front()
                           : (oneChannel ? RstColorType::gray() : RstColorType::rgb());
        return a;
    }

private:
    bool visible(const RstMRCCanvas::MRCObject& o) const {
        const Placement p = place(o, m_xScale, m_yScale);
        return p.w > 0 && p.h > 0;
    }
    void add_image(const RstMRCCanvas::MRCObject& o, RstRead* image) {
        if (image == nullptr) {
            return;
        }
        RstRootPtr held(image);
        if (visible(o)) {
            const RstHeader h(image);
            add(decoded_bits(h), color_type_of(h));
        }
    }
    void add(int32_t bits, const RstColorType* type) {
        ++m_objects;
        if (bits > 1) {
            m_wide = true;
            m_types.push_back(type != nullptr ? type : RstColorType::gray());
        }
    }

    double m_xScale;
    double m_yScale;
    int m_objects = 0;
    bool m_wide = false;
    std::vector<const RstColorType*> m_types;
};

} // namespace rst_compose_canvas

namespace rcc = rst_compose_canvas;

/// Pastes the objects of a canvas, one node per object, over the raster composed so far.
class RstComposeMRCCanvas::MRCObjectVisitor : public RstMRCCanvas::ObjectVisitor {
public:
    MRCObjectVisitor(RstRoot* background, const rcc::Attribute& target, const RstScale::ScaleCommand& command,
                     double xScale, double yScale)
        : m_composite(background), m_target(target), m_command(command), m_xScale(xScale), m_yScale(yScale) {}

    int32_t visit_unmasked_image(RstMRCCanvas::UnmaskedImage& o) override {
        const rcc::Placement p = rcc::place(o, m_xScale, m_yScale);
        RstRootPtr image(o.image());
        if (!image || p.w <= 0 || p.h <= 0) {
            return RST_TRUE; // skipped: nothing to draw, whatever an earlier operation left as status
        }
        return rcc::run_visit([&] {
            rcc::decode(image);
            scale(image, p.w, p.h);
            rcc::conform(image, m_target);
            const RstPixelOpaqueCommand opaque;
            paste(RstPixelBinaryOperation::create(m_composite.get(), image.get(), &opaque, p.x, p.y), image);
        });
    }

    int32_t visit_masked_image(RstMRCCanvas::MaskedImage& o) override {
        const rcc::Placement p = rcc::place(o, m_xScale, m_yScale);
        RstRootPtr mask(o.mask());
        RstRootPtr image(o.image());
        if (!mask || !image || p.w <= 0 || p.h <= 0) {
            return RST_TRUE; // skipped: nothing to draw, whatever an earlier operation left as status
        }
        return rcc::run_visit([&] {
            if (RstHeader(mask.get()).bits_per_sample != 1) {
                rcc::fail(INVALID_DATA, "RstComposeMRCCanvas::visit_masked_image()");
            }
            rcc::decode(mask);
            rcc::decode(image);
            scale(image, p.w, p.h);
            rcc::conform(image, m_target);
            scale_mask(mask, p.w, p.h);
            paste_through(mask, image, p);
        });
    }

    int32_t visit_masked_color(RstMRCCanvas::MaskedColor& o) override {
        const rcc::Placement p = rcc::place(o, m_xScale, m_yScale);
        RstRootPtr mask(o.mask());
        if (!mask || p.w <= 0 || p.h <= 0) {
            return RST_TRUE; // skipped: nothing to draw, whatever an earlier operation left as status
        }
        return rcc::run_visit([&] {
            if (RstHeader(mask.get()).bits_per_sample != 1) {
                rcc::fail(INVALID_DATA, "RstComposeMRCCanvas::visit_masked_color()");
            }
            rcc::decode(mask);
            const RstMRCCanvas::ConstantColor& color = o.color();
            RstHeader h;
            h.width = p.w;
            h.height = p.h;
            h.bits_per_sample = color.bits;
            h.samples_per_pixel = static_cast<int32_t>(color.values.size());
            h.color_type = color.color_type;
            RstRootPtr raster(RstGenerateConstantColorRaster::create(h, color.values.data()));
            if (!raster) {
                rcc::fail_after_null();
            }
            rcc::conform(raster, m_target);
            scale_mask(mask, p.w, p.h);
            paste_through(mask, raster, p);
        });
    }

    /// The raster composed so far, now the caller's.
    RstRoot* take_composite() { return m_composite.hand_over(); }

private:
    void scale(RstRootPtr& r, int32_t w, int32_t h) {
        const RstHeader header(r.get());
        if (header.width == w && header.height == h) {
            return;
        }
        rcc::advance(r, m_command.create_scaler(r.get(), w, h));
    }

    /// An 8-bit page scales masks by area projection and error diffusion, so that the edges of an enlarged
    /// mask follow the image under it; a bilevel page by nearest neighbour.
    void scale_mask(RstRootPtr& mask, int32_t w, int32_t h) {
        const RstHeader header(mask.get());
        if (header.width == w && header.height == h) {
            return;
        }
        if (m_target.bits == 8) {
            rcc::advance(mask, RstConvertBits1To8::create(mask.get(), 0, 255));
            rcc::advance(mask, RstScalePP::create(mask.get(), w, h));
            rcc::advance(mask, RstConvertBits8To1EDType1::create(mask.get()));
        } else {
            rcc::advance(mask, RstScaleNN::create(mask.get(), w, h));
        }
    }

    void paste_through(RstRootPtr& mask, RstRootPtr& operand, const rcc::Placement& p) {
        const RstPixelConditionalOPCommandOpaque opaque;
        RstRoot* node = RstPixelConditionalOperation::create(m_composite.get(), mask.get(), operand.get(),
                                                             opaque, p.x, p.y);
        if (node != nullptr) {
            mask.hand_over();
        }
        paste(node, operand);
    }

    /// Makes node, which took the composite and operand over, the composite.
    void paste(RstRoot* node, RstRootPtr& operand) {
        if (node == nullptr) {
            rcc::fail_after_null();
        }
        operand.hand_over();
        m_composite.hand_over();
        m_composite.reset(node);
    }

    RstRootPtr m_composite;
    rcc::Attribute m_target;
    const RstScale::ScaleCommand& m_command;
    double m_xScale;
    double m_yScale;
};

RstComposeMRCCanvas* RstComposeMRCCanvas::create(RstMRCCanvas* canvas, double scale,
                                                 const RstScale::ScaleCommand& command) {
    if (canvas == nullptr || !(scale > 0.0)) {
        rcc::report(INVALID_PARAM, rcc::kCreateText);
        return nullptr;
    }
    return create(canvas, static_cast<int32_t>(canvas->width * scale + 0.5),
                  static_cast<int32_t>(canvas->height * scale + 0.5), command);
}

RstComposeMRCCanvas* RstComposeMRCCanvas::create(RstMRCCanvas* canvas, int32_t width, int32_t height,
                                                 const RstScale::ScaleCommand& command) {
    if (canvas == nullptr || width <= 0 || height <= 0 || canvas->width <= 0 || canvas->height <= 0) {
        rcc::report(INVALID_PARAM, rcc::kCreateText);
        return nullptr;
    }
    const double xScale = static_cast<double>(width) / canvas->width;
    const double yScale = static_cast<double>(height) / canvas->height;

    rcc::AttributeSurvey survey(xScale, yScale);
    for (RstMRCCanvas::MRCObject* object : canvas->objects) {
        object->accept(survey);
    }
    const RstMRCCanvas::ConstantColor& background = canvas->background();
    const rcc::Attribute target = survey.result(background);

    // The background raster, in the page's attribute.
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = background.bits;
    h.samples_per_pixel = static_cast<int32_t>(background.values.size());
    h.color_type = background.color_type;
    RstRootPtr composite(RstGenerateConstantColorRaster::create(h, background.values.data()));
    if (!composite) {
        rcc::report(NOT_ENOUGH_MEMORY, rcc::kCreateText);
        return nullptr;
    }
    // A visit that failed answers its own status (a layer whose data cannot be read is no memory failure);
    // one that ended without a status was left without memory.
    const int32_t conformed = rcc::run_visit([&] { rcc::conform(composite, target); });
    if (conformed <= 0) {
        rcc::report(conformed < 0 ? conformed : NOT_ENOUGH_MEMORY, rcc::kCreateText);
        return nullptr;
    }

    MRCObjectVisitor visitor(composite.hand_over(), target, command, xScale, yScale);
    for (RstMRCCanvas::MRCObject* object : canvas->objects) {
        const int32_t visited = object->accept(visitor);
        if (visited <= 0) {
            rcc::report(visited < 0 ? visited : NOT_ENOUGH_MEMORY, rcc::kCreateText);
            return nullptr;
        }
    }

    RstRootPtr result(visitor.take_composite());
    RstCreateGuard guard(result.get());
    auto* node = new (std::nothrow) RstComposeMRCCanvas(result.get_as<RstRead>(), canvas);
    if (node == nullptr) {
        rcc::report(NOT_ENOUGH_MEMORY, rcc::kCreateText);
        return nullptr;
    }
    result.hand_over();
    return rst_create_end(node, guard);
}

RstComposeMRCCanvas::RstComposeMRCCanvas(RstRead* composite, RstMRCCanvas* canvas)
    : RstReadDecorator(composite), m_canvas(canvas) {}

void RstComposeMRCCanvas::set_decoder(int32_t coding, CodedDecoder decoder) {
    if (coding == RstHeader::CODING_SUN_RLE || coding == RstHeader::CODING_PACKBITS) {
        rcc::byte_decoder(coding).store(decoder);
    }
}

RstComposeMRCCanvas::CodedDecoder RstComposeMRCCanvas::decoder(int32_t coding) {
    if (coding == RstHeader::CODING_SUN_RLE || coding == RstHeader::CODING_PACKBITS) {
        return rcc::byte_decoder(coding).load();
    }
    return nullptr;
}

bool RstComposeMRCCanvas::initiate() {
    m_ownsCanvas = true;
    return true;
}

RstComposeMRCCanvas::~RstComposeMRCCanvas() {
    if (m_ownsCanvas) {
        delete m_canvas;
    }
}
