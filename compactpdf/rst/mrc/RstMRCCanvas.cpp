/*
 * Builds, copies and destroys a page description made of placed objects over a background colour.
 * The object factories hand their readers to links; a link puts a fan-out node over its reader and
 * holds one branch of it, and open() makes further branches for consumers. Copying an object
 * copies its links, so a clone shares the nodes but has branches of its own. Visitors learn the
 * kind of an object through accept(), and the canvas destroys the objects in its list.
 */
#include "compactpdf/rst/mrc/RstMRCCanvas.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivideNoBuffer.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>
#include <new>

namespace {

void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

// Masks and stencils are one bit of one sample; anything else cannot be drawn through.
bool is_bilevel(RstRead* mask) {
    // A null mask counts as not bilevel, so the factories report it as INVALID_DATA, the same as a
    // mask of the wrong format.
    if (mask == nullptr) {
        return false;
    }
    RstHeader header(mask);
    // Only the sample format is tested, not the coding, so a mask that is still coded passes.
    return header.bits_per_sample == 1 && header.samples_per_pixel == 1;
}

} // namespace

// ---- ConstantColor ----

RstMRCCanvas::ConstantColor::ConstantColor(const std::vector<uint8_t>& valuesIn,
                                           const RstColorType* colorType, int bitsIn)
    : values(valuesIn), color_type(colorType), bits(bitsIn) {
    // The null test comes first because channels() is called on the type. A bad colour is reported
    // but still constructed with the values given; more values than channels are accepted.
    if (colorType == nullptr || bitsIn == 0 || static_cast<int32_t>(values.size()) < colorType->channels()) {
        report(INVALID_PARAM, "RstMRCCanvas::ConstantColor::ConstantColor()");
    }
}

// ---- RstLink ----

RstMRCCanvas::RstLink::RstLink(RstRead* reader) {
    if (reader == nullptr) {
        report(INVALID_PARAM, "RstMRCCanvas::RstLink::RstLink()");
        return;
    }
    // The branch made at once holds the node for the life of the link, even while no consumer has
    // a reader open. After a null reader both pointers stay null and open() answers null.
    divide = RstDivideNoBuffer::create(reader);
    if (divide != nullptr) {
        branch = divide->create_reader();
    }
}

RstMRCCanvas::RstLink::RstLink(const RstLink& other) : divide(other.divide) {
    if (divide != nullptr) {
        branch = divide->create_reader();
    }
}

RstMRCCanvas::RstLink::~RstLink() {
    if (branch != nullptr) {
        // Only the link's own branch is released: copies of the link and readers from open() may
        // still use the same node.
        branch->release();
    } else if (divide != nullptr) {
        // A node for which no branch was made still belongs to its maker.
        divide->release();
    }
    branch = nullptr;
    divide = nullptr;
}

RstRead* RstMRCCanvas::RstLink::open() const {
    return divide == nullptr ? nullptr : divide->create_reader();
}

// ---- objects ----

RstMRCCanvas::MRCObject::MRCObject(const Rect& rect)
    : left(rect.left), right(rect.right), top(rect.top), bottom(rect.bottom) {}

void RstMRCCanvas::MRCObject::destroy() {
    delete this;
}

RstMRCCanvas::UnmaskedImage* RstMRCCanvas::UnmaskedImage::create(RstRead* image, const Rect& rect) {
    return new UnmaskedImage(image, rect);
}

RstMRCCanvas::UnmaskedImage* RstMRCCanvas::UnmaskedImage::clone() const {
    // An allocation failure here becomes a null result, which the canvas's clone() tests for; the
    // copied link brings a new branch on the same node.
    return new (std::nothrow) UnmaskedImage(*this);
}

int32_t RstMRCCanvas::UnmaskedImage::accept(ConstObjectVisitor& visitor) const {
    // The static type of *this picks the visit for this kind, so a visitor needs no cast or type
    // tag.
    return visitor.visit_unmasked_image(*this);
}

int32_t RstMRCCanvas::UnmaskedImage::accept(ObjectVisitor& visitor) {
    return visitor.visit_unmasked_image(*this);
}

RstMRCCanvas::MaskedImage* RstMRCCanvas::MaskedImage::create(RstRead* image, RstRead* mask,
                                                             const Rect& rect) {
    RstCreateGuard guard(image);
    // The mask is checked before the object is built, because building it would hand the mask to a
    // link, while a rejected mask must stay with the caller. The guard is already armed for the
    // image at this point.
    if (!is_bilevel(mask)) {
        report(INVALID_DATA, "RstMRCCanvas::MaskedImage::create()");
        return nullptr;
    }
    auto* object = new MaskedImage(image, mask, rect);
    // The creation ends on the image: it is initiated once and belongs to the object from now on.
    if (!image->initiate_once()) {
        object->destroy();
        return nullptr;
    }
    guard.disarm();
    return object;
}

RstMRCCanvas::MaskedImage* RstMRCCanvas::MaskedImage::clone() const {
    return new (std::nothrow) MaskedImage(*this);
}

int32_t RstMRCCanvas::MaskedImage::accept(ConstObjectVisitor& visitor) const {
    return visitor.visit_masked_image(*this);
}

int32_t RstMRCCanvas::MaskedImage::accept(ObjectVisitor& visitor) {
    return visitor.visit_masked_image(*this);
}

RstMRCCanvas::MaskedColor* RstMRCCanvas::MaskedColor::create(const ConstantColor& color, RstRead* mask,
                                                             const Rect& rect) {
    // Checked before construction for the same reason: once the object exists, its link owns the
    // mask.
    if (!is_bilevel(mask)) {
        report(INVALID_DATA, "RstMRCCanvas::MaskedColor::create()");
        return nullptr;
    }
    return new MaskedColor(color, mask, rect);
}

RstMRCCanvas::MaskedColor* RstMRCCanvas::MaskedColor::clone() const {
    return new (std::nothrow) MaskedColor(*this);
}

int32_t RstMRCCanvas::MaskedColor::accept(ConstObjectVisitor& visitor) const {
    return visitor.visit_masked_color(*this);
}

int32_t RstMRCCanvas::MaskedColor::accept(ObjectVisitor& visitor) {
    return visitor.visit_masked_color(*this);
}

// ---- counter ----

void RstMRCCanvas::ObjectCounter::count(const RstMRCCanvas& canvas) {
    unmasked_images = 0;
    masked_images = 0;
    masked_colors = 0;
    // Reached through a pointer to const, each object takes the accept() for ConstObjectVisitor,
    // so counting opens no readers.
    for (const MRCObject* object : canvas.objects) {
        object->accept(*this);
    }
}

int32_t RstMRCCanvas::ObjectCounter::visit_unmasked_image(const UnmaskedImage&) {
    ++unmasked_images;
    return 1;
}

int32_t RstMRCCanvas::ObjectCounter::visit_masked_image(const MaskedImage&) {
    ++masked_images;
    return 1;
}

int32_t RstMRCCanvas::ObjectCounter::visit_masked_color(const MaskedColor&) {
    ++masked_colors;
    return 1;
}

// ---- canvas ----

RstMRCCanvas::RstMRCCanvas(int widthIn, int heightIn, const ConstantColor& background)
    : width(widthIn), height(heightIn), m_background(background) {}

RstMRCCanvas* RstMRCCanvas::create(int width, int height, const ConstantColor& background) {
    auto* canvas = new (std::nothrow) RstMRCCanvas(width, height, background);
    if (canvas == nullptr) {
        report(NOT_ENOUGH_MEMORY, "RstMRCCanvas::create()");
    }
    return canvas;
}

RstMRCCanvas* RstMRCCanvas::clone() const {
    std::unique_ptr<RstMRCCanvas> copy(new (std::nothrow) RstMRCCanvas(width, height, m_background));
    if (!copy) {
        report(NOT_ENOUGH_MEMORY, "RstMRCCanvas::clone()");
        return nullptr;
    }
    struct Destroy {
        void operator()(MRCObject* object) const { object->destroy(); }
    };
    // Holds the clones until the last one has succeeded; on an early return they are destroyed
    // here, and the new canvas goes with its list still empty.
    std::vector<std::unique_ptr<MRCObject, Destroy>> clones;
    try {
        clones.reserve(objects.size());
        // Reserving both lists up front means that no later append has to allocate, so a clone
        // cannot be lost between release() and push_back() below.
        copy->objects.reserve(objects.size());
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstMRCCanvas::RstMRCCanvas()");
        return nullptr;
    }
    for (const MRCObject* object : objects) {
        MRCObject* made = object->clone();
        if (made == nullptr) {
            report(NOT_ENOUGH_MEMORY, "RstMRCCanvas::RstMRCCanvas()");
            return nullptr;
        }
        clones.emplace_back(made);
    }
    for (auto& made : clones) {
        // Ownership passes one object at a time in list order, which keeps the drawing order of
        // the source canvas.
        copy->objects.push_back(made.release());
    }
    return copy.release();
}

RstMRCCanvas::~RstMRCCanvas() {
    // Whatever is still in the list is destroyed, so code that takes an object out of it becomes
    // its owner.
    for (MRCObject* object : objects) {
        if (object != nullptr) {
            object->destroy();
        }
    }
}
