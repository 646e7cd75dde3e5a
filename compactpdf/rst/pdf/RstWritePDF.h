#pragma once
#include "compactpdf/rst/framework/RstWrite.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"

class RstDivide;
class RstHeader;
class RstMRCCommand;
class RstWritePDFMRCOption;
class RstRead;
class RstRoot;
class RstWriteData;
class RstWritePDFManager;

/// Writes one raster page as a PDF page holding a single image named /Imb: the page object, the content
/// stream, the resources and the image XObject, its data coded as the option asks (none, MH, MR or MMR
/// for bilevel input, JPEG for grey and colour input) or passed through when the input is already coded
/// that way. The page objects are written while the node is created; the caller's write() loop pulls the
/// image data into the storage; end closes the image. A data writer that fails abandons the image, so the
/// manager does not finish the document.
class RstWritePDF : public RstWrite {
public:
    /// Takes input over: on every failure, a raised status included, it is released with everything built
    /// over it, so the caller lets go of it at the call. The option is copied (null: the input's own
    /// coding, 200 dpi, no thumbnail). Failures report under "RstWritePDF::create()": null input or
    /// manager, run-length input without option, an impossible compression or a rotation that is not a
    /// multiple of 90 -2; a run-length input with compression other than 1 to 3, a page outside the size
    /// limits, unsupported bits, samples or colour type -3.
    static RstWritePDF* create(RstRoot* input, RstWritePDFManager* manager, const RstWritePDFOption* option);
    /// An MRC page writer: RstWritePDFMRC::create with the same arguments.
    static RstRoot* create_mrc(RstRoot* input, RstWritePDFManager* manager, RstMRCCommand* command,
                               const RstWritePDFMRCOption* option);
    /// A JPEG thumbnail of the page, its long side 105 pixels, turned by rotation. Null input or a rotation
    /// that is not a multiple of 90: -2 under "RstWritePDF::make_thumbnail".
    static RstRoot* make_thumbnail(RstRoot* input, unsigned rotation);
    /// Resolution 0: -2; sample format other than 0, a side above 32767, below 0.04 inch or at least 200
    /// inches at the resolution: -3; both under "RstWritePDF::create()".
    static bool check_page_size(const RstHeader& header, const RstWritePDFPageOption& option);
    /// check_page_size and the layout, colour and compression checks of create.
    static bool check_format(const RstHeader& header, const RstWritePDFOption& option);

    bool initiate() override;
    /// Copies the next piece of the image data; false when the data is complete or the writer failed.
    bool write() override;
    void end(RstRoot* by) noexcept override;
    ~RstWritePDF() override;

    RstWriteData* writer = nullptr;
    bool owns_manager = false;
    RstDivide* divide = nullptr;
    bool input_is_code = false;
    bool image_ended = false;
    RstWritePDFOption option;
    RstWritePDFManager* manager;

private:
    RstWritePDF(RstRead* branch, RstDivide* divide, RstWritePDFManager* manager,
                const RstWritePDFOption& option, bool inputIsCode);
};
