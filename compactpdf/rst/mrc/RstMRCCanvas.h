#pragma once
#include "compactpdf/rst/colour/Cloneable.h"
#include <cstdint>
#include <vector>

class RstColorType;
class RstDivideNoBuffer;
class RstDivideReader;
class RstRead;

/// One mixed-raster-content page: its size in pixels, a background colour and an ordered list of placed
/// objects (an image, an image seen through a bilevel mask, a flat colour seen through a bilevel mask),
/// drawn first to last over the background.
///
/// Objects never hold pixels: each keeps a link to a reader of the pipeline, through which any number of
/// independent readers of the same data are opened. Coded data (JPEG, G4) stays coded until a consumer
/// decodes it. A canvas owns its objects; an object owns its links; a link owns one branch of a fan-out
/// node over the reader it was given, so the reader lives while any canvas or clone refers to it.
/// Canvases are used on one thread, like every pipeline.
class RstMRCCanvas : public Cloneable<RstMRCCanvas> {
public:
    /// A colour of a colour type: one byte per channel, of bits bits per sample.
    class ConstantColor {
    public:
        ConstantColor() = default;
        /// Copies values; a null colour type, bits 0 or fewer values than the colour type's channels
        /// reports -2 under "RstMRCCanvas::ConstantColor::ConstantColor()".
        ConstantColor(const std::vector<uint8_t>& values, const RstColorType* colorType, int bits);
        ConstantColor(const ConstantColor&) = default;
        ConstantColor& operator=(const ConstantColor&) = default;
        ~ConstantColor() = default;

        std::vector<uint8_t> values;
        const RstColorType* color_type = nullptr;
        int bits = 0;
    };

    /// The hold of an object on its data: a fan-out node without buffer over the reader and one branch
    /// of it that lives as long as the link.
    class RstLink {
    public:
        /// Takes reader over. A null reader reports -2 under "RstMRCCanvas::RstLink::RstLink()".
        explicit RstLink(RstRead* reader);
        /// The same fan-out node, a new branch of it.
        RstLink(const RstLink& other);
        RstLink& operator=(const RstLink&) = delete;
        /// Releases the branch; the fan-out node goes with its last branch.
        ~RstLink();
        /// A new branch at the first line, owned by the caller; null when the link has no node.
        RstRead* open() const;

        RstDivideNoBuffer* divide = nullptr;
        RstDivideReader* branch = nullptr;
    };

    /// Placement of an object in canvas pixels, all four inclusive.
    struct Rect {
        int left;
        int right;
        int top;
        int bottom;
    };

    class ObjectVisitor;
    class ConstObjectVisitor;

    /// A placed object; right - left + 1 pixels wide and bottom - top + 1 pixels high.
    class MRCObject : public Cloneable<MRCObject> {
    public:
        /// Deletes the object; nothing for a null one.
        virtual void destroy();
        /// Calls the visit of the object's kind and answers its status.
        virtual int32_t accept(ConstObjectVisitor& visitor) const = 0;
        /// The same for a visitor that may open readers through the object.
        virtual int32_t accept(ObjectVisitor& visitor) = 0;

        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;

    protected:
        explicit MRCObject(const Rect& rect);
        MRCObject(const MRCObject&) = default;
        MRCObject& operator=(const MRCObject&) = delete;
    };

    class UnmaskedImage : public MRCObject {
    public:
        /// Takes image over (a null image reports through the link); no other check.
        static UnmaskedImage* create(RstRead* image, const Rect& rect);
        UnmaskedImage* clone() const override;
        int32_t accept(ConstObjectVisitor& visitor) const override;
        int32_t accept(ObjectVisitor& visitor) override;
        /// A new reader of the image from its first line, owned by the caller.
        RstRead* image() const { return m_image.open(); }

    private:
        UnmaskedImage(RstRead* image, const Rect& rect) : MRCObject(rect), m_image(image) {}
        UnmaskedImage(const UnmaskedImage&) = default;
        RstLink m_image;
    };

    class MaskedImage : public MRCObject {
    public:
        /// Takes image over under a creation guard. A mask that is not 1 bit x 1 sample reports -3 under
        /// "RstMRCCanvas::MaskedImage::create()": the image is marked failed, the mask stays the caller's.
        static MaskedImage* create(RstRead* image, RstRead* mask, const Rect& rect);
        MaskedImage* clone() const override;
        int32_t accept(ConstObjectVisitor& visitor) const override;
        int32_t accept(ObjectVisitor& visitor) override;
        RstRead* image() const { return m_image.open(); }
        RstRead* mask() const { return m_mask.open(); }

    private:
        MaskedImage(RstRead* image, RstRead* mask, const Rect& rect)
            : MRCObject(rect), m_image(image), m_mask(mask) {}
        MaskedImage(const MaskedImage&) = default;
        RstLink m_image;
        RstLink m_mask;
    };

    class MaskedColor : public MRCObject {
    public:
        /// Copies color and takes mask over. A mask that is not 1 bit x 1 sample reports -3 under
        /// "RstMRCCanvas::MaskedColor::create()" and the mask stays the caller's.
        static MaskedColor* create(const ConstantColor& color, RstRead* mask, const Rect& rect);
        MaskedColor* clone() const override;
        int32_t accept(ConstObjectVisitor& visitor) const override;
        int32_t accept(ObjectVisitor& visitor) override;
        RstRead* mask() const { return m_mask.open(); }
        const ConstantColor& color() const { return m_color; }

    private:
        MaskedColor(const ConstantColor& color, RstRead* mask, const Rect& rect)
            : MRCObject(rect), m_color(color), m_mask(mask) {}
        MaskedColor(const MaskedColor&) = default;
        ConstantColor m_color;
        RstLink m_mask;
    };

    /// Visits that may open readers through the objects. Each answers a status (1 success).
    class ObjectVisitor {
    public:
        virtual ~ObjectVisitor() = default;
        virtual int32_t visit_unmasked_image(UnmaskedImage& object) = 0;
        virtual int32_t visit_masked_image(MaskedImage& object) = 0;
        virtual int32_t visit_masked_color(MaskedColor& object) = 0;
    };

    /// Visits that leave the objects unchanged.
    class ConstObjectVisitor {
    public:
        virtual ~ConstObjectVisitor() = default;
        virtual int32_t visit_unmasked_image(const UnmaskedImage& object) = 0;
        virtual int32_t visit_masked_image(const MaskedImage& object) = 0;
        virtual int32_t visit_masked_color(const MaskedColor& object) = 0;
    };

    /// Counts the objects of a canvas by kind.
    class ObjectCounter : public ConstObjectVisitor {
    public:
        /// Zeroes the counters, then lets every object of canvas accept the counter, first to last.
        void count(const RstMRCCanvas& canvas);
        int32_t visit_unmasked_image(const UnmaskedImage&) override;
        int32_t visit_masked_image(const MaskedImage&) override;
        int32_t visit_masked_color(const MaskedColor&) override;

        int unmasked_images = 0;
        int masked_images = 0;
        int masked_colors = 0;
    };

    /// A new canvas without objects, owned by the caller; the background is copied. Nothing is checked.
    static RstMRCCanvas* create(int width, int height, const ConstantColor& background);
    /// A deep copy whose objects read the same data through branches of their own; all or nothing: a
    /// failure reports -1 ("RstMRCCanvas::clone()" or "RstMRCCanvas::RstMRCCanvas()") and answers null.
    RstMRCCanvas* clone() const override;
    /// Destroys every object, first to last.
    ~RstMRCCanvas() override;
    RstMRCCanvas(const RstMRCCanvas&) = delete;
    RstMRCCanvas& operator=(const RstMRCCanvas&) = delete;

    const ConstantColor& background() const { return m_background; }
    void set_background(const ConstantColor& color) { m_background = color; }

    int width;
    int height;
    /// Owned, in drawing order; builders append and the canvas takes the objects over.
    std::vector<MRCObject*> objects;

private:
    RstMRCCanvas(int width, int height, const ConstantColor& background);
    ConstantColor m_background;
};
