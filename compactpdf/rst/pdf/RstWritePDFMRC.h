#pragma once
#include "compactpdf/rst/pdf/RstWriteMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFMRCOption.h"

class RstMRCCommand;
class RstRead;
class RstRoot;
class RstWritePDFManager;

/// Writes one MRC canvas as one PDF page: the canvas objects become image XObjects (JPEG images, MMR masks
/// and stencils) and the content stream places each at its rectangle, painting stencils with their
/// colour. Canvases from the segmentation arrive coded and pass through; raw objects are coded here
/// (colour and grey images JPEG, bilevel images and masks MMR). The background colour is not painted.
///
/// Pull it like any writer: the first write() writes the whole page and answers its byte count, the next
/// answers 0.
class RstWritePDFMRC : public RstWriteMRC {
public:
    /// Splits input (taken over) in two branches: one goes to command's make (the command stays the
    /// caller's), the other becomes the thumbnail source when the option asks for a thumbnail and is
    /// released otherwise; then the canvas factory. Null input or manager and an option check_option
    /// refuses: -2; no branch: -1; all under "RstWritePDFMRC::create". No canvas: null (the command
    /// reported why). On every failure, a raised status included, input is released with everything built
    /// over it: the caller lets go of it at the call.
    static RstWritePDFMRC* create(RstRoot* input, RstWritePDFManager* manager, RstMRCCommand* command,
                                  const RstWritePDFMRCOption* option);
    /// The split of create: hands one branch of a fan-out node over input with resolution to command and
    /// stores its canvas in *canvas; answers the other branch.
    static RstRead* make_canvas(RstRoot* input, RstMRCCommand* command, unsigned resolution,
                                RstMRCCanvas** canvas);
    /// Takes canvas (deleted on failure) and thumbnail_source over; the option is copied (null: 200 dpi,
    /// no thumbnail, no rotation, the default JPEG parameter). Null canvas or manager, an option refused
    /// by check_option, or an empty canvas: -2 under "RstWritePDFMRC::create". A canvas narrower than the
    /// reduction is written: its reduced images keep a pixel a side.
    static RstWritePDFMRC* create(RstMRCCanvas* canvas, RstWritePDFManager* manager,
                                  RstRoot* thumbnail_source, const RstWritePDFMRCOption* option);
    /// False for a rotation that is not a multiple of 90, resolution 0 or reduction 0; with an input also
    /// for a page the size check refuses (its own report) and an input that is not raw 8-bit 1, 3 or 4
    /// samples without colour map.
    static bool check_option(RstRoot* input, const RstWritePDFMRCOption& option);

    /// The canvas's size, 8 bits, 1 sample for a grey background else 3, JPEG, the background's colour type.
    void header(RstHeader& out) override;
    /// Turns the thumbnail source into the thumbnail pipeline; false when that cannot be built.
    bool initiate() override;
    /// Writes the page on the first call; false afterwards (see written_bytes()).
    bool write() override;
    /// Bytes the page took in the storage.
    int written_bytes() const { return m_writtenBytes; }
    void release() noexcept override;
    ~RstWritePDFMRC() override;

    int32_t visit_unmasked_image(RstMRCCanvas::UnmaskedImage& object) override;
    int32_t visit_masked_image(RstMRCCanvas::MaskedImage& object) override;
    int32_t visit_masked_color(RstMRCCanvas::MaskedColor& object) override;

    RstRead* thumbnail_source = nullptr;
    bool owns_manager = false;
    bool written = false;
    RstWritePDFManager* manager;
    RstWritePDFMRCOption option;

private:
    RstWritePDFMRC(RstMRCCanvas* canvas, RstWritePDFManager* manager, RstRead* thumbnail,
                   const RstWritePDFMRCOption& option);
    enum class ImageRole { Picture, Mask };
    /// A raw image coded for the page; coded images pass unchanged. Pictures are reduced by the option's
    /// reduction (no side below one pixel): colour and grey JPEG (colour in YCbCr), bilevel by nearest
    /// neighbour and MMR (declared grey, 0 black). Masks are coded MMR at full size.
    RstRead* code_image(RstRead* image, ImageRole role);
    /// pixels / reduction, at least 1.
    int32_t reduced_side(int32_t pixels) const;
    int m_writtenBytes = 0;
};
