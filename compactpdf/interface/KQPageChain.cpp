// The per-page chain. For each page: progress, cancel test, resolution, segmentation command, the
// page's colour, depth and (TIFF) compression checks, the reader, the page image steps, the writer of
// the job's format, the pull loop and the release of the page's pipeline.
#include "compactpdf/interface/KQPageChain.h"

#include "compactpdf/interface/CompactpdfLog.h"
#include "compactpdf/interface/KQCancel.h"
#include "compactpdf/interface/KQChecks.h"
#include "compactpdf/interface/KQJob.h"
#include "compactpdf/interface/KQResult.h"
#include "compactpdf/interface/KQPagePlacement.h"
#include "compactpdf/interface/KQPageSteps.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstReverseGray.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPageLimit.h"
#include "compactpdf/rst/formats/RstImageInfo.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/formats/RstReadRaster.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWrite.h"
#include "compactpdf/rst/framework/RstWriteMultiPageManager.h"
#include "compactpdf/rst/geometry/RstMirrorX.h"
#include "compactpdf/rst/geometry/RstRotate90.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/mrc/RstMRCCommandVKM.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstMerge8bitPlanes.h"
#include "compactpdf/rst/pdf/RstReadPDF.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFMRCOption.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"
#include "compactpdf/rst/pdf/RstWritePDFPageOption.h"
#include "compactpdf/rst/tiff/RstReadExifJPEGHeader.h"
#include "compactpdf/rst/tiff/RstReadExifTIFFHeader.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/tiff/RstReadTIFFHeader.h"
#include "compactpdf/rst/tiff/RstWriteTIFF.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMultiPageManager.h"
#include "compactpdf/rst/tiff/RstWriteTIFFOption.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

/// Resolution taken for a page whose input gives none (no resolution unit, a JPEG without density):
/// the page writers' own default.
constexpr uint32_t kDefaultDpi = static_cast<uint32_t>(kRstDefaultDpi);

/// The last node of the page's pipeline; released when the page ends, also while a status unwinds.
using Pipeline = RstRootPtr;

/// What one File or Page call keeps from page to page.
struct ChainCall {
    const char* operation;
    bool file_call;
    const KqStepRecords& records;
    std::unique_ptr<RstMRCCommandVKM> owned_command;
    RstMRCCommandVKM* command = nullptr;
    bool has_previous = false;
    uint32_t previous_dpi = 0;
    /// A page of the call came out damaged (its reader met bad or missing data and went on).
    bool damaged = false;
};

/// One page as its input describes it.
struct PageSource {
    RstHeader header;
    uint32_t dpi = 0;
    /// The input's resolution of each axis (0: none), where it gives one for each.
    uint32_t x_dpi = 0;
    uint32_t y_dpi = 0;
    /// The input's resolution of each axis unrounded, where it may be no whole number of dots per inch (a
    /// TIFF's rational, a resolution in centimetres); 0: none, or the whole number given.
    double exact_x_dpi = 0;
    double exact_y_dpi = 0;
    int orientation = 1;
    int tiff_compression = -1; // -1: not a TIFF page
    /// A PDF page: its page box in the page's pixels and where the page's raster lies in it (0: none).
    int32_t box_width = 0;
    int32_t box_height = 0;
    int32_t content_left = 0;
    int32_t content_top = 0;
    /// A PDF page shows text invisibly (an OCR layer), which the raster does not carry.
    bool invisible_text = false;
    /// Builds the page's reader as the pipeline's last node.
    std::function<void(Pipeline&)> make_reader;
};

int fail(const ChainCall& call, int code, const std::string& detail) {
    kqlog::log_result(call.operation, code, detail);
    return code;
}

const char* tiff_compression_name(int compression) {
    switch (compression) {
    case 1:
        return "TIFF_NoCompression";
    case 6:
        return "TIFF_JPEG";
    case 7:
        return "TIFF_JPEG_TTN2";
    case 32773:
        return "TIFF_PackBits";
    case 3:
        return "TIFF_Group3Fax";
    case 4:
        return "TIFF_Group4Fax";
    default:
        return nullptr;
    }
}

bool is_bilevel_gray(const RstHeader& h) {
    return h.bits_per_sample == 1 && h.samples_per_pixel == 1 && !h.colormap && h.color_type != nullptr &&
           (h.color_type->is_gray() || h.color_type->is_gray_reverse());
}

/// Whether a page is 8-bit grey written white-is-zero (a TIFF's PhotometricInterpretation 0): it is read as
/// the grey it shows, its samples reversed.
bool is_reversed_gray(const RstHeader& h) {
    return h.bits_per_sample == 8 && h.samples_per_pixel == 1 && !h.colormap && h.color_type != nullptr &&
           h.color_type->is_gray_reverse() && !h.color_type->is_lstar();
}

// A bilevel page becomes 8-bit grey (0 black, 255 white), which the writers and the segmentation take.
RstRoot* widen_bilevel(RstRoot* reader) {
    const RstHeader h(reader);
    const bool whiteIsZero = h.color_type->is_gray_reverse();
    RstRoot* wide = RstConvertBits1To8::create(reader, whiteIsZero ? 255 : 0, whiteIsZero ? 0 : 255);
    if (wide == nullptr || !whiteIsZero) {
        return wide;
    }
    RstHeader grey(wide);
    grey.color_type = RstColorType::gray();
    return RstReinterpret::create(dynamic_cast<RstRead*>(wide), grey);
}

/// Whether a page's raster lies inside a larger page box (a PDF page whose images do not cover it all):
/// the page is then the box, white where the raster is not.
bool placed_on_box(const PageSource& page) {
    const RstHeader& h = page.header;
    return page.box_width > 0 && page.box_height > 0 && page.content_left >= 0 && page.content_top >= 0 &&
           int64_t{page.content_left} + h.width <= page.box_width &&
           int64_t{page.content_top} + h.height <= page.box_height &&
           (page.box_width != h.width || page.box_height != h.height);
}

/// Hundredths of a millimetre of a length in pixels at dpi, rounded up, so that the writers' truncating
/// conversion back to pixels gives the length again.
int hundredths_mm(int32_t pixels, uint32_t dpi) {
    return static_cast<int>((int64_t{pixels} * 2540 + dpi - 1) / dpi);
}

/// The page box of a PDF page on the writers' page option: the page keeps its size with its raster
/// where it was. The reader has already cut a PDF page's raster to its crop box, so a raster reaching
/// beyond the box is one that lies wholly outside it; such a page, like every other page, is as large
/// as its raster.
void set_page_box(RstWritePDFPageOption& option, const PageSource& page, uint32_t dpi) {
    if (!placed_on_box(page)) {
        option.x_offset = option.y_offset = option.page_width = option.page_height = 0;
        return;
    }
    option.x_offset = hundredths_mm(page.content_left, dpi);
    option.y_offset = hundredths_mm(page.content_top, dpi);
    option.page_width = hundredths_mm(page.box_width, dpi);
    option.page_height = hundredths_mm(page.box_height, dpi);
}

/// Whether an orientation (TIFF Orientation, 1-8) shows the page mirrored: 2, 4, 5 and 7.
bool mirrored(int orientation) {
    return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

/// The orientation left once a mirrored page's pixels are mirrored left to right: 2 top-right is then 1,
/// 4 bottom-left 3 (turned 180), 5 left-top 8 (turned 270) and 7 right-bottom 6 (turned 90).
int unmirrored(int orientation) {
    switch (orientation) {
    case 2:
        return 1;
    case 4:
        return 3;
    case 5:
        return 8;
    case 7:
        return 6;
    default:
        return orientation;
    }
}

/// A resolution as the log gives it: 200, 25.4, 150.5.
std::string dpi_text(double dpi) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", dpi);
    return text;
}

/// Whether a PDF page can be a page of width x height pixels at these resolutions, as the PDF writers take
/// it: each side at most 32767 pixels, at least 0.04 inch and under 200 inches (the 14400 units PDF 1.x
/// viewers take).
bool pdf_page_can_hold(uint32_t width, uint32_t height, double xDpi, double yDpi) {
    const auto side = [](uint32_t pixels, double dpi) {
        return pixels * 100.0 >= 4.0 * dpi && static_cast<double>(pixels) < 200.0 * dpi;
    };
    return xDpi > 0 && yDpi > 0 && width >= 1 && height >= 1 && width <= 0x7FFFu && height <= 0x7FFFu &&
           side(width, xDpi) && side(height, yDpi);
}

/// Whether a write, seek or truncation of the job's output failed: the output file itself, or the storage
/// the page manager writes the pages to (the temporary file of a linearised document).
bool output_failed() {
    const KqJob& job = kqjob::job();
    if (job.storage && job.storage->failed()) {
        return true;
    }
    const RstWriteMultiPageManager* manager =
        job.manager != nullptr ? static_cast<RstWriteMultiPageManager*>(job.manager) : job.tiff_manager;
    return manager != nullptr && manager->storage() != nullptr && manager->storage()->failed();
}

/// Releases a page's pipeline once its writer has pulled the page to the end, and answers whether the
/// page is whole in the document: 0, -4 when some of its bytes did not reach the output, -1 when its
/// image was left unfinished otherwise. The PDF writers end the page's image there (its stream end and
/// length), where a failed write is recorded as teardown, never raised: the output's storage, which
/// remembers its own failed writes, tells it, as does the document's manager for a write of its own
/// that came out short.
int release_page(Pipeline& pipeline) noexcept {
    RstEnvironment* environment = RstEnvironment::instance();
    const int32_t before = environment->exchange_status(1);
    pipeline.reset();
    if (environment->last_status() > 0) {
        environment->exchange_status(before);
    }
    const RstWritePDFManager* manager = kqjob::job().manager;
    if (output_failed() || (manager != nullptr && manager->write_failed())) {
        return KQ_FILE_IO_ERROR;
    }
    return manager != nullptr && !manager->is_page_done() ? KQ_ETC_ERROR : 0;
}

/// Steps 1-2: the progress callback and the cancel test; KQ_CANCELED when the job was cancelled.
int announce_page(const ChainCall& call, int pageNumber, int pageCount, KQProgressCallback progress) {
    if (progress != nullptr) {
        KQProgress p{pageNumber, pageCount};
        progress(&p);
    }
    if (kqcancel::is_cancelled()) {
        // "KQMRCPDPage" (without the F) is the name the Page call's cancel line has always had in the log:
        // readers of the log look for it, so it must stay as it is.
        kqlog::log_result(call.file_call ? call.operation : "KQMRCPDPage", KQ_CANCELED, kqcancel::kDetail);
        return KQ_CANCELED;
    }
    return 0;
}

/// The page's size and resolution as the chain writes it: its own resolution, and its resolution and size
/// after down sampling: of the raster the steps take, and of the page written (a PDF page's box, where its
/// raster lies inside it), with the resolutions the page's size is judged at besides the whole one it is
/// written at (dpi2): the input's exact ones while the page keeps its own resolution, else dpi2.
struct PageSize {
    uint32_t dpi = 0;
    uint32_t dpi2 = 0;
    uint32_t width2 = 0;
    uint32_t height2 = 0;
    uint32_t page_width2 = 0;
    uint32_t page_height2 = 0;
    double size_x_dpi = 0;
    double size_y_dpi = 0;
};

/// Whether a side of `pixels` written at the whole resolution `dpi` keeps the size it has at the input's
/// exact resolution, to within a point or half a pixel, as the PDF reader requires of its pages.
bool keeps_its_size(int32_t pixels, double exact, uint32_t dpi) {
    const double toPoints = 72.0 / dpi;
    return std::fabs(pixels * 72.0 / exact - pixels * toPoints) <= std::max(1.0, 0.5 * toPoints);
}

/// The resolution a page is judged and written at, from this one place: its own whole one with the input's
/// exact ones (where the input gives them) when it has a resolution both ways; the default both ways when it
/// gives none, or gives one way only (a JFIF density of 150 x 0, a TIFF with XResolution and no
/// YResolution): the side it gives is no resolution the page is written at, so it judges nothing.
struct PageResolution {
    uint32_t dpi = kDefaultDpi;
    double exact_x_dpi = 0;
    double exact_y_dpi = 0;
    bool taken = false; // the page has none of its own: the default is taken
};

PageResolution page_resolution(const PageSource& page) {
    PageResolution resolution;
    if (page.dpi == 0) {
        resolution.taken = true;
        return resolution;
    }
    resolution.dpi = page.dpi;
    resolution.exact_x_dpi = page.exact_x_dpi;
    resolution.exact_y_dpi = page.exact_y_dpi;
    return resolution;
}

/// Step 3: size and resolution. A page of more pixels than the limit is refused before anything of its
/// size is made, whatever it comes from; in TIFF output a PDF page is its whole box. A page without a
/// resolution takes the stated default instead of reaching a division by 0. A page whose pixels are not
/// square is refused, as the PDF reader refuses such pages: every writer takes one resolution; so is a page
/// whose fractional resolution (40 dots a centimetre are 101.6 dpi), taken as whole dots per inch, would
/// change its size by more than the PDF reader allows. The page is judged as it is written, in every
/// format: a PDF page is its whole box, whether the writer places its raster on the box (TIFF output) or
/// writes the box around it.
int page_size(const ChainCall& call, const PageSource& page, int pageNumber, bool placed, PageSize& size) {
    const bool boxed = placed_on_box(page);
    const int32_t pageWidth = boxed ? page.box_width : page.header.width;
    const int32_t pageHeight = boxed ? page.box_height : page.header.height;
    const int32_t rasterWidth = placed ? page.box_width : page.header.width;
    const int32_t rasterHeight = placed ? page.box_height : page.header.height;
    const std::string name = "page " + std::to_string(pageNumber) + ": ";
    if (!rst_pixels_within_limit(static_cast<uint32_t>(std::max(pageWidth, 0)),
                                 static_cast<uint32_t>(std::max(pageHeight, 0)))) {
        return fail(call, KQ_INVALID_FORMAT,
                    name + std::to_string(pageWidth) + " x " + std::to_string(pageHeight) +
                        " pixels, more than a page may have (" + std::to_string(kRstPagePixelLimit) + ")");
    }
    if (page.x_dpi != 0 && page.y_dpi != 0 && page.x_dpi != page.y_dpi) {
        return fail(call, KQ_INVALID_FORMAT,
                    name + std::to_string(page.x_dpi) + " x " + std::to_string(page.y_dpi) +
                        " dpi, its pixels are not square");
    }
    const PageResolution resolution = page_resolution(page);
    size.dpi = resolution.dpi;
    if (resolution.taken) {
        kqlog::line("No resolution; taken as " + std::to_string(kDefaultDpi) + " dpi.");
    } else if ((resolution.exact_x_dpi > 0 && !keeps_its_size(pageWidth, resolution.exact_x_dpi, size.dpi)) ||
               (resolution.exact_y_dpi > 0 &&
                !keeps_its_size(pageHeight, resolution.exact_y_dpi, size.dpi))) {
        return fail(call, KQ_INVALID_FORMAT,
                    name + "its resolution of " + dpi_text(resolution.exact_x_dpi) +
                        " dpi is no whole number, and at " + std::to_string(size.dpi) +
                        " dpi the page would change its size by more than a point");
    }
    size.dpi2 = size.dpi;
    size.width2 = static_cast<uint32_t>(rasterWidth);
    size.height2 = static_cast<uint32_t>(rasterHeight);
    size.page_width2 = static_cast<uint32_t>(pageWidth);
    size.page_height2 = static_cast<uint32_t>(pageHeight);
    size.size_x_dpi = resolution.exact_x_dpi > 0 ? resolution.exact_x_dpi : size.dpi;
    size.size_y_dpi = resolution.exact_y_dpi > 0 ? resolution.exact_y_dpi : size.dpi;
    const KQDownSample& down = call.records.down_sample;
    if (down.kind == 1 && static_cast<uint32_t>(down.resolution) < size.dpi) {
        size.dpi2 = static_cast<uint32_t>(down.resolution);
        const auto scaled = [&size](uint32_t pixels) {
            return static_cast<uint32_t>(uint64_t(pixels) * size.dpi2 / size.dpi);
        };
        size.width2 = scaled(size.width2);
        size.height2 = scaled(size.height2);
        size.page_width2 = scaled(size.page_width2);
        size.page_height2 = scaled(size.page_height2);
        size.size_x_dpi = size.size_y_dpi = size.dpi2;
        if (size.width2 == 0 || size.height2 == 0) {
            return fail(call, KQ_ETC_ERROR, "DownSample");
        }
    }
    return 0;
}

/// Step 4: the segmentation command of the page's resolution (after down sampling); a File call keeps
/// the previous page's while the resolution stays, or when the ini has one parameter file.
int choose_command(ChainCall& call, uint32_t dpi2) {
    const KqSettings& settings = CCompactpdfApp::settings();
    if (call.file_call) {
        const bool keep = call.command != nullptr &&
                          (settings.cfg_number == 1 || (call.has_previous && dpi2 == call.previous_dpi));
        if (!keep) {
            call.owned_command = std::make_unique<RstMRCCommandVKM>(
                kq_native_path(kqcheck::cfg_file_path(settings.select_cfg_name(static_cast<int32_t>(dpi2))))
                    .c_str());
            call.command = call.owned_command.get();
        }
    }
    const int parameterFile = kqcheck::check_file(call.command->parameter_file, "");
    return parameterFile != 0 ? fail(call, parameterFile, "") : 0;
}

/// Steps 6-8: the page's colour type, its TIFF compression and its depth. A palette page has the RGB
/// colour type with a colour map, but its samples are palette indexes, which no writer takes; bilevel
/// grey pages are widened to 8 bits. Grey written white-is-zero is grey like any other, with extra samples
/// or without: its colours are read (the TIFF reader lays an alpha over white after reversing the grey), so
/// a depth the chain does not read answers for its depth (8197), whatever the photometric.
int check_page_kind(const ChainCall& call, const PageSource& page) {
    const RstHeader& h = page.header;
    const RstColorType* type = h.color_type;
    const bool whiteIsZeroGrey = type != nullptr && type->is_gray_reverse() && !type->is_lstar();
    const bool colourOk = type != nullptr && !h.colormap &&
                          (type->is_rgb() || type->is_gray() || type->is_ycbcr() || whiteIsZeroGrey);
    if (!colourOk) {
        return fail(call, KQ_UNSUPPORTED_C_SPACE, "");
    }
    if (page.tiff_compression >= 0) {
        kqlog::line(type->is_rgb() ? "RGB" : type->is_ycbcr() ? "YCbCr" : "Gray");
        const char* name = tiff_compression_name(page.tiff_compression);
        if (name != nullptr) {
            kqlog::line(name);
        } else {
            kqlog::line("Unknown compression type." + std::to_string(page.tiff_compression));
        }
        if (name == nullptr || page.tiff_compression == 3 || page.tiff_compression == 4) {
            return fail(call, KQ_UNSUPPORTED_COMPRESS, "");
        }
        if (h.bits_per_sample == 8) {
            kqlog::line("8 bit");
        } else if (h.bits_per_sample == 1) {
            kqlog::line("1 bit");
        } else {
            kqlog::line("Unsupported bit depth." + std::to_string(h.bits_per_sample));
        }
    }
    if (h.bits_per_sample != 8 && !is_bilevel_gray(h)) {
        return fail(call, KQ_UNSUPPORTED_BITS, "");
    }
    return 0;
}

/// Step 9: the page's reader, widened to 8 bits when bilevel, mirrored when its orientation mirrors it
/// (what is left of the orientation is a turn, answered in `orientation`), and placed on its page box.
/// Data warnings from here on are this page's.
int build_reader(const ChainCall& call, PageSource& page, bool placed, Pipeline& pipeline, int& orientation) {
    kqjob::take_damage_reports();
    page.make_reader(pipeline);
    if (!pipeline) {
        return fail(call, KQ_ETC_ERROR, "");
    }
    if (is_bilevel_gray(page.header)) {
        RstRoot* wide = widen_bilevel(pipeline.get());
        if (wide == nullptr) {
            return fail(call, KQ_ETC_ERROR, "");
        }
        pipeline.advance(wide);
    } else if (is_reversed_gray(RstHeader(pipeline.get()))) {
        // Judged by what the reader delivers: one that took the extra samples off has reversed the grey.
        RstRoot* grey = RstReverseGray::create(pipeline.get(), RstColorType::gray());
        if (grey == nullptr) {
            return fail(call, KQ_ETC_ERROR, "");
        }
        pipeline.advance(grey);
    }
    orientation = page.orientation;
    if (mirrored(orientation)) {
        RstRoot* mirror = RstMirrorX::create(pipeline.get());
        if (mirror == nullptr) {
            return fail(call, KQ_ETC_ERROR, "");
        }
        pipeline.advance(mirror);
        orientation = unmirrored(orientation);
    }
    if (placed) {
        RstRoot* whole = KQPagePlacement::create(pipeline.get(), page.content_left, page.content_top,
                                                 page.box_width, page.box_height);
        if (whole == nullptr) {
            return fail(call, KQ_ETC_ERROR, "");
        }
        pipeline.advance(whole);
    }
    return 0;
}

/// Steps 10-14: the rotation of the PDF page, down sampling, level correction and deskew. Level and
/// deskew take the page's own resolution with its size after down sampling: the level analysis is
/// scaled to 100 dpi from dpi, and the deskew detector's parameters are set for dpi.
int run_page_steps(const ChainCall& call, int orientation, PageSize& size, Pipeline& pipeline) {
    KqJob& job = kqjob::job();
    const KqSettings& settings = CCompactpdfApp::settings();
    const unsigned rotation =
        kqsteps::rotation_step(orientation, call.records.rotate, size.height2, size.width2, size.dpi2);
    job.mrc_option->set_rotation(rotation);
    RstRoot* tail = pipeline.get();
    if (kqsteps::down_sample_step(call.records.down_sample, size.dpi, tail, size.width2, size.height2) != 0) {
        return fail(call, KQ_ETC_ERROR, "DownSample");
    }
    pipeline.advance(tail);
    const int levelBuffering = call.file_call ? settings.autolevel_file : settings.autolevel_page;
    if (kqsteps::auto_level_step(call.records.auto_level, size.dpi, tail, size.width2, size.height2,
                                 levelBuffering) != 0) {
        return fail(call, KQ_ETC_ERROR, "AutoLevel");
    }
    pipeline.advance(tail);
    if (call.file_call && kqcancel::is_cancelled()) {
        return fail(call, KQ_CANCELED, kqcancel::kDetail);
    }
    const int deskewBuffering = call.file_call ? settings.deskew_file : settings.deskew_page;
    if (kqsteps::deskew_step(call.records.deskew, size.dpi, tail, size.width2, size.height2,
                             deskewBuffering) != 0) {
        return fail(call, KQ_ETC_ERROR, "Deskew");
    }
    pipeline.advance(tail);
    return 0;
}

/// The writer of format 0: one JPEG image a page. The PDF writers take the page over, also when they fail.
RstRoot* pdf_writer(const PageSource& page, const PageSize& size, Pipeline& pipeline) {
    KqJob& job = kqjob::job();
    RstWritePDFOption& option = *job.pdf_option;
    option.resolution = static_cast<int>(size.dpi2);
    option.set_rotation(job.mrc_option->rotation);
    option.compression = 4;
    option.quality = job.jpeg.jpeg_quality;
    option.divide_mode = 0;
    set_page_box(option, page, size.dpi);
    return RstWritePDF::create(pipeline.hand_over(), job.manager, &option);
}

/// The writer of format 2, a multipage TIFF: every page in YCbCr, JPEG-coded (ENCODE_TYPE 4) or
/// uncompressed. The page's own turn (a TIFF or Exif Orientation of 3, 6 or 8, what is left of a mirrored
/// one, a PDF page's /Rotate) turns its pixels: a TIFF page is shown as its input was by every reader,
/// whether it honours an Orientation tag or not. The rotation record is for the PDF formats only. The
/// JPEG pages are written as TIFF Technical Note 2 JPEG (Compression 7), which readers take without the
/// warnings and failures that the old-style JPEG interchange format (Compression 6) draws. Null when a
/// step cannot be made.
RstRoot* tiff_writer(const ChainCall& call, int orientation, const PageSize& size, Pipeline& pipeline) {
    KqJob& job = kqjob::job();
    const int ownTurn = static_cast<int>(kqsteps::rotation_step(orientation, KQRotate{}, 0, 0, 0));
    if (ownTurn != 0) {
        RstRoot* turned = RstRotate90::create(pipeline.get(), ownTurn, /*blockMode=*/true);
        if (turned == nullptr) {
            return nullptr;
        }
        pipeline.advance(turned);
    }
    auto* ycc = dynamic_cast<RstRead*>(
        RstTransformColorTo::create(pipeline.get_as<RstRead>(), RstColorType::ycbcr()));
    if (ycc == nullptr) {
        return nullptr;
    }
    pipeline.advance(ycc);
    const uint32_t dpi2 = size.dpi2;
    if (!job.tiff_option || !call.has_previous || call.previous_dpi != dpi2) {
        job.tiff_option = std::make_unique<RstWriteTIFFOption>(dpi2, dpi2, 4, 0, nullptr);
    }
    RstWriteTIFFOption& option = *job.tiff_option;
    option.x_resolution = RstRational{dpi2, 1};
    option.y_resolution = RstRational{dpi2, 1};
    if (job.jpeg.encode_type == 4) {
        const RstEncodeJPEGOption jpeg(job.jpeg.jpeg_quality, static_cast<int>(0x12201110));
        option.set_compression(7);
        option.set_coding_option(&jpeg);
    } else {
        option.set_compression(1);
        option.set_coding_option(nullptr);
        option.ycbcr_subsampling.clear(); // uncompressed samples are not subsampled
    }
    return RstWriteTIFF::create(ycc, job.tiff_manager, &option);
}

/// The writer of format 1, the MRC PDF; it takes the page over, also when it fails.
RstRoot* mrc_writer(const ChainCall& call, const PageSource& page, const PageSize& size, Pipeline& pipeline) {
    KqJob& job = kqjob::job();
    set_page_box(*job.mrc_option, page, size.dpi);
    return RstWritePDF::create_mrc(pipeline.hand_over(), job.manager, call.command, job.mrc_option.get());
}

/// Steps 16-17: pulls the page to the end and releases its whole pipeline; answers for bytes that did not
/// reach the output, logs an invisible text layer left behind and damage the readers met.
int finish_page(ChainCall& call, const PageSource& page, int pageNumber, uint32_t dpi2, Pipeline& pipeline,
                RstWrite* write) {
    while (write->write()) {
    }
    const int released = release_page(pipeline);
    if (released != 0) {
        return fail(call, released,
                    "page " + std::to_string(pageNumber) + ": its bytes did not all reach the output");
    }
    if (page.invisible_text) {
        // Still converted: the page shows what it showed; only its searchable text is gone.
        kqlog::line(std::string(call.operation) + ": page " + std::to_string(pageNumber) +
                    ": its invisible text layer is not carried over");
    }
    if (kqjob::take_damage_reports() > 0) {
        // The page is written as far as its data could be read; the call answers for the damage.
        call.damaged = true;
        kqlog::log_result(call.operation, KQ_INVALID_FILE,
                          "page " + std::to_string(pageNumber) +
                              " damaged: its image data is bad or ends early");
    }
    call.previous_dpi = dpi2;
    call.has_previous = true;
    return 0;
}

int write_page(ChainCall& call, PageSource& page, int pageNumber, int pageCount,
               KQProgressCallback progress) {
    KqJob& job = kqjob::job();
    if (const int announced = announce_page(call, pageNumber, pageCount, progress)) {
        return announced;
    }
    const bool placed = job.format == KQ_FORMAT_TIFF && placed_on_box(page);
    PageSize size;
    if (const int sized = page_size(call, page, pageNumber, placed, size)) {
        return sized;
    }
    job.mrc_option->resolution = static_cast<int>(size.dpi2);
    if (const int command = choose_command(call, size.dpi2)) {
        return command;
    }
    // 5. thumbnails of MRC pages.
    job.mrc_option->thumbnail = job.header.thumbnail != 0;
    if (const int kind = check_page_kind(call, page)) {
        return kind;
    }
    Pipeline pipeline;
    int orientation = 1;
    if (const int built = build_reader(call, page, placed, pipeline, orientation)) {
        return built;
    }
    if (const int stepped = run_page_steps(call, orientation, size, pipeline)) {
        return stepped;
    }
    // 15. the writer of the job's format. A page that no PDF page can hold is refused in every format, the
    // TIFF one included: one answer for one page whatever the format. Every format writes the page at its
    // whole resolution, so the page is judged there; while it keeps its own resolution it is judged at the
    // input's exact one too, so that the page the input describes is a page as well.
    const auto no_page_size = [&](double xDpi, double yDpi) {
        return fail(call, KQ_INVALID_FORMAT,
                    "page " + std::to_string(pageNumber) + ": " + std::to_string(size.page_width2) + " x " +
                        std::to_string(size.page_height2) + " pixels at " + dpi_text(xDpi) +
                        (xDpi != yDpi ? " x " + dpi_text(yDpi) : std::string()) + " dpi is no page size");
    };
    if (!pdf_page_can_hold(size.page_width2, size.page_height2, size.size_x_dpi, size.size_y_dpi)) {
        return no_page_size(size.size_x_dpi, size.size_y_dpi);
    }
    const double written = size.dpi2;
    if (!pdf_page_can_hold(size.page_width2, size.page_height2, written, written)) {
        return no_page_size(written, written);
    }
    RstRoot* writer = job.format == KQ_FORMAT_JPEG_PDF ? pdf_writer(page, size, pipeline)
                      : job.format == KQ_FORMAT_TIFF   ? tiff_writer(call, orientation, size, pipeline)
                                                       : mrc_writer(call, page, size, pipeline);
    auto* write = dynamic_cast<RstWrite*>(writer);
    if (write == nullptr) {
        return fail(call, KQ_ETC_ERROR, "");
    }
    pipeline.advance(write);
    return finish_page(call, page, pageNumber, size.dpi2, pipeline, write);
}

/// Whether a raster status is a failure of a storage; with the output sound (output_failed()), it is the
/// page's input's (its file could not be read or positioned where its data should be).
bool is_storage_failure(int32_t status) {
    return status == IO_ERROR || status == CANNOT_OPEN_FILE || status == DISK_FULL_ERROR ||
           status == SEEK_ERROR || status == TOO_LARGE_FILE;
}

/// What a page that was not converted leaves: nothing, when its writer's bytes and records can be taken
/// out of the document; when they cannot, or when the output itself failed, the job's document is marked
/// failed for End (a file that lost bytes is no document, whatever follows).
void settle_refused_page(bool outputFailed) noexcept {
    KqJob& job = kqjob::job();
    RstWriteMultiPageManager* manager =
        job.manager != nullptr ? static_cast<RstWriteMultiPageManager*>(job.manager) : job.tiff_manager;
    bool dropped = false;
    if (!outputFailed && manager != nullptr) {
        try {
            dropped = manager->drop_page();
        } catch (...) {
            dropped = false; // reported
        }
    }
    if (!dropped && job.output_failure == 0) {
        job.output_failure = KQ_FILE_IO_ERROR;
    }
}

/// One page: the manager marks where it begins, and a page that fails (a result other than 0, or a status
/// on its way out to the export) is taken out of the document again, so that the document holds exactly
/// the pages that were answered for.
int run_page(ChainCall& call, PageSource& page, int pageNumber, int pageCount, KQProgressCallback progress) {
    KqJob& job = kqjob::job();
    if (job.manager != nullptr) {
        job.manager->mark_page();
    } else if (job.tiff_manager != nullptr) {
        job.tiff_manager->mark_page();
    }
    int result = 0;
    try {
        result = write_page(call, page, pageNumber, pageCount, progress);
    } catch (const RstStatus& status) {
        // Which storage failed decides, not the status: a status of the page's input (its strip lies past
        // the end of its file, say) refuses this page only, while a failed write to the output loses the
        // document whatever status it surfaced as.
        const bool outputLost = output_failed();
        settle_refused_page(outputLost);
        if (outputLost) {
            return fail(call, KQ_FILE_IO_ERROR,
                        "page " + std::to_string(pageNumber) + ": a write to the output failed");
        }
        if (is_storage_failure(status.status())) {
            return fail(call, KQ_INVALID_FORMAT,
                        "page " + std::to_string(pageNumber) + ": its data cannot be read");
        }
        if (kqresult::rst_status_to_result(status.status()) == KQ_INVALID_FILE) {
            // The reader gave up on bad data part way: the page was taken out again, so it is refused
            // (8193 says a damaged page is in the document).
            return fail(call, KQ_INVALID_FORMAT,
                        "page " + std::to_string(pageNumber) + ": its data is bad and the page is left out");
        }
        throw;
    } catch (...) {
        const bool outputLost = output_failed();
        settle_refused_page(outputLost);
        if (outputLost) {
            return fail(call, KQ_FILE_IO_ERROR,
                        "page " + std::to_string(pageNumber) + ": a write to the output failed");
        }
        throw;
    }
    if (result == 0 && output_failed()) {
        // Every step answered, but bytes of the page did not reach the output.
        result = fail(call, KQ_FILE_IO_ERROR,
                      "page " + std::to_string(pageNumber) + ": a write to the output failed");
    }
    if (result != 0) {
        settle_refused_page(result == KQ_FILE_IO_ERROR || output_failed());
    }
    return result;
}

/// The RstHeader of a TIFF page. A compression the framework has no coding for (Deflate, say) makes
/// the header conversion fail; the page is then described as if uncoded, so that the colour check and
/// the compression check of the chain give their own results, in their order.
RstHeader tiff_page_header(RstReadTIFFFXHeader* header) {
    try {
        return header->header();
    } catch (const RstStatus& status) {
        if (status.status() != UNKNOWN_COMPRESS) {
            throw;
        }
    }
    RstTIFF6Header uncoded(*header);
    uncoded.set_compression(1);
    return uncoded.header();
}

static_assert(KQ_PAGE_PIXEL_LIMIT == kRstPagePixelLimit, "the exports state the library's page pixel limit");

/// The detail of a TIFF input without any page that can be found.
const char* const kNoTiffPages = "TIFFファイルなのにデータが存在しない";

/// Whether a classic TIFF's first directory, its entry count, entries and next offset, is not all in the
/// file: what a writer that puts the directory last leaves when it is cut short. No page can be found.
bool tiff_first_directory_missing(InputStorage* storage) {
    const int32_t at = storage->tell();
    uint8_t head[8] = {};
    uint8_t count[2] = {};
    storage->rewind();
    const bool readHead = storage->read(head, 8) == 8;
    const bool little = head[0] == 'I';
    const auto get = [little](const uint8_t* b, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= static_cast<uint32_t>(b[little ? i : n - 1 - i]) << (8 * i);
        }
        return v;
    };
    const int64_t size = storage->size();
    const uint32_t first = get(head + 4, 4);
    bool missing = false;
    if (readHead && first >= 8) {
        if (first + INT64_C(2) > size) {
            missing = true;
        } else {
            storage->seek(static_cast<int32_t>(first));
            missing = storage->read(count, 2) != 2 || first + INT64_C(6) + 12 * int64_t{get(count, 2)} > size;
        }
    }
    storage->seek(at);
    return missing;
}

/// The number of pages of a chain of TIFF directories.
int tiff_chain_pages(RstReadTIFFFXHeader* chain) {
    int count = 0;
    for (RstReadTIFFFXHeader* header = chain; header != nullptr; header = header->next_page_header()) {
        count += header->is_page() ? 1 : 0;
    }
    return count;
}

/// The number of pages of a TIFF file, 0 when the storage holds no TIFF.
int tiff_page_count(InputStorage* storage) {
    storage->rewind();
    RstPrivateHeaderPtr<RstReadTIFFHeader> chain(
        RstReadTIFF::private_header(storage, RstReadTIFF::kReadFlags));
    const int count = tiff_chain_pages(chain.get());
    storage->rewind();
    return count;
}

/// Converts every page of a TIFF file; the directories that are no pages are passed over.
int tiff_path(ChainCall& call, InputStorage* storage, KQProgressCallback progress) {
    RstPrivateHeaderPtr<RstReadTIFFHeader> chain(
        RstReadTIFF::private_header(storage, RstReadTIFF::kReadFlags));
    const int pageCount = tiff_chain_pages(chain.get());
    if (pageCount == 0) {
        return fail(call, KQ_INVALID_FILE, kNoTiffPages);
    }
    int number = 1;
    for (RstReadTIFFFXHeader* header = chain.get(); header != nullptr; header = header->next_page_header()) {
        if (!header->is_page()) {
            continue;
        }
        PageSource page;
        page.header = tiff_page_header(header);
        // A resolution that 32 bits cannot hold is none: the page takes the default one.
        const auto dpi32 = [](int64_t v) {
            return v > 0 && v <= INT64_C(0xFFFFFFFF) ? static_cast<uint32_t>(v) : 0u;
        };
        page.x_dpi = dpi32(header->x_dpi());
        page.y_dpi = dpi32(header->y_dpi());
        page.dpi = std::min(page.x_dpi, page.y_dpi);
        page.exact_x_dpi = page.x_dpi != 0 ? header->exact_x_dpi() : 0;
        page.exact_y_dpi = page.y_dpi != 0 ? header->exact_y_dpi() : 0;
        page.orientation = static_cast<int>(header->orientation);
        page.tiff_compression = static_cast<int>(header->compression.code());
        page.make_reader = [storage, header](Pipeline& p) {
            p.reset(RstReadTIFF::create(storage, header, false));
        };
        const int result = run_page(call, page, number, pageCount, progress);
        if (result != 0) {
            return result;
        }
        ++number;
    }
    if (chain->chain_end_status() != 0) {
        // A directory after the pages given was refused when the chain was read (its status is logged):
        // that page cannot be given.
        return fail(call, KQ_INVALID_FORMAT,
                    "page " + std::to_string(number) + ": its directory cannot be read");
    }
    return 0;
}

/// The orientation value of the rotation step for a page's /Rotate in degrees (clockwise).
int orientation_of_rotation(int32_t degrees) {
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        return 6;
    case 180:
        return 3;
    case 270:
        return 8;
    default:
        return 1;
    }
}

/// The detail of a PDF input without any page that can be read.
const char* const kNoPdfPages = "PDFファイルなのにデータが存在しない";

/// The answer for a PDF of which no page can be read: a document of no pages holds no data (8193 with its
/// detail); one whose pages cannot be found (encrypted, its cross-reference table or its page tree
/// broken) writes no page and is refused (8192), as a page that cannot be read is.
int no_pdf_page(ChainCall& call, InputStorage* storage) {
    if (RstReadPDFHeader::document_page_count(storage) == 0) {
        return fail(call, KQ_INVALID_FILE, kNoPdfPages);
    }
    return fail(call, KQ_INVALID_FORMAT, "");
}

/// The refusal of PDF page `number`, which cannot be read (its content cannot be parsed, say): 8192, as for
/// any page refused for its data, whatever status its reader gave (a status that means a damaged page, 8193,
/// would say that the page is in the document).
int unreadable_pdf_page(const ChainCall& call, int number) {
    return fail(call, KQ_INVALID_FORMAT, "page " + std::to_string(number) + ": it cannot be read");
}

int pdf_path(ChainCall& call, InputStorage* storage, int pageCount, KQProgressCallback progress) {
    RstPrivateHeaderPtr<RstReadPDFHeader> chain(RstReadPDF::private_header(storage, 1));
    if (!chain) {
        return no_pdf_page(call, storage);
    }
    int number = 1;
    for (RstReadPDFHeader* header = chain.get(); header != nullptr; ++number) {
        PageSource page;
        page.header = header->rst_header();
        page.dpi = std::min(header->x_resolution(), header->y_resolution());
        page.orientation = orientation_of_rotation(header->rotation());
        page.box_width = header->page_width();
        page.box_height = header->page_height();
        page.content_left = header->content_left();
        page.content_top = header->content_top();
        page.invisible_text = header->has_invisible_text();
        const bool cmyk = page.header.color_type != nullptr && page.header.color_type->is_cmyk();
        if (cmyk) {
            // The exports take RGB, gray or YCbCr pages: a CMYK page (the library writes them uncoded) goes
            // on in RGB.
            page.header.color_type = RstColorType::rgb();
            page.header.samples_per_pixel = 3;
        }
        page.make_reader = [storage, header, cmyk](Pipeline& p) {
            p.reset(RstReadPDF::create_from_header(storage, header));
            if (p && cmyk &&
                !p.advance(RstTransformColorTo::create(p.get_as<RstRead>(), RstColorType::rgb()))) {
                p.reset(nullptr);
            }
        };
        const int result = run_page(call, page, number, pageCount, progress);
        if (result != 0) {
            return result;
        }
        // The next page's header reads its records; a page that cannot be read ends the call there.
        try {
            header = header->next();
        } catch (const RstStatus& status) {
            if (status.status() == NOT_ENOUGH_MEMORY) {
                throw;
            }
            kqresult::rst_status_to_result(status.status()); // its log line names the status
            return unreadable_pdf_page(call, number + 1);
        }
    }
    if (number <= pageCount) {
        // A page the reader could not read ends the document short: the caller learns it.
        return unreadable_pdf_page(call, number);
    }
    return 0;
}

/// The Orientation of a JPEG file's Exif block (its IFD0): 1 when the file has none, or one that cannot be
/// read or is none of 1-8. The storage is left where it was.
int exif_orientation(InputStorage* storage) {
    const int32_t at = storage->tell();
    int orientation = 1;
    try {
        RstReadExifJPEGHeader exif(storage);
        const RstReadExifTIFFHeader* ifd0 = exif.status() > 0 ? exif.exif_tiff_header() : nullptr;
        if (ifd0 != nullptr && ifd0->orientation >= 1 && ifd0->orientation <= 8) {
            orientation = static_cast<int>(ifd0->orientation);
        }
    } catch (...) {
        orientation = 1; // an Exif block that cannot be read gives the page no orientation
    }
    storage->seek(at);
    return orientation;
}

/// The resolution of a JPEG file's page unrounded (a JFIF density in dots a centimetre, an Exif rational),
/// where its headers give it and it is the one the probe rounded; 0 otherwise. The storage is left where it
/// was.
void jpeg_exact_dpi(InputStorage* storage, PageSource& page) {
    const int32_t at = storage->tell();
    double x = 0;
    double y = 0;
    try {
        RstPrivateHeaderPtr<RstReadJPEGHeader> header(RstReadJPEG::private_header(storage));
        if (header) {
            x = header->exact_x_resolution();
            y = header->exact_y_resolution();
        }
    } catch (...) {
        x = y = 0; // the probe's whole resolution stands
    }
    storage->seek(at);
    const auto exact = [](double value, uint32_t rounded) {
        return rounded != 0 && std::fabs(value - rounded) <= 0.5 ? value : 0.0;
    };
    page.exact_x_dpi = exact(x, page.x_dpi);
    page.exact_y_dpi = exact(y, page.y_dpi);
}

int jpeg_path(ChainCall& call, InputStorage* storage, const RstHeader& header, int xDpi, int yDpi,
              KQProgressCallback progress) {
    PageSource page;
    page.header = header;
    // A JPEG file is read as grey or YCbCr, with or without a JFIF segment: samples coded as RGB (an Adobe
    // segment of transform 0, components named R, G and B), CMYK and YCCK have a colour space the chain
    // refuses (8196), where it would otherwise take RGB.
    const RstColorType* type = header.color_type;
    if (type == nullptr || !(type->is_gray() || type->is_ycbcr())) {
        page.header.color_type = nullptr;
    }
    page.orientation = exif_orientation(storage);
    page.x_dpi = static_cast<uint32_t>(std::max(xDpi, 0));
    page.y_dpi = static_cast<uint32_t>(std::max(yDpi, 0));
    page.dpi = std::min(page.x_dpi, page.y_dpi);
    jpeg_exact_dpi(storage, page);
    page.make_reader = [storage](Pipeline& p) { p.reset(RstReadRaster::create(storage, 1)); };
    return run_page(call, page, 1, 1, progress);
}

} // namespace

int kqchain::convert_file(const std::string& path, KQProgressCallback progress,
                          const KqStepRecords& records) {
    ChainCall call{"KQMRCPDFFile", true, records, nullptr, nullptr, false, 0};
    struct stat st {};
    if (::stat(kq_native_path(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A folder opens here, a FIFO waits for a writer and a device may never end: none is a file
        // that can be read as a document.
        return fail(call, KQ_FILE_CANNOT_OPEN, "");
    }
    std::unique_ptr<FileInputStorage> storage;
    try {
        storage = std::make_unique<FileInputStorage>(kq_native_path(path));
    } catch (...) {
        return fail(call, KQ_FILE_CANNOT_OPEN, "");
    }
    if (storage->bad()) {
        return fail(call, KQ_FILE_CANNOT_OPEN, "");
    }
    // A file that begins as a TIFF in which no page can be found (its first directory offset 0, or the
    // directory cut off: the file ends before it is whole)
    // holds no page image, as a PDF without pages does.
    const auto no_tiff_page = [&storage] {
        try {
            return RstImageInfo::has_signature(storage.get(), RstImageFormat::TIFF) &&
                   (tiff_first_directory_missing(storage.get()) || tiff_page_count(storage.get()) == 0);
        } catch (...) {
            return false;
        }
    };
    std::unique_ptr<RstImageInfo> info;
    try {
        info.reset(RstImageInfo::create(storage.get(), 1));
    } catch (const RstStatus& status) {
        if (no_tiff_page()) {
            return fail(call, KQ_INVALID_FILE, kNoTiffPages);
        }
        // The probe describes the first page in full and fails on a compression it has no coding for;
        // the TIFF path checks such a page and answers for it (8200, or 8196 for its colour first).
        if (status.status() != UNKNOWN_COMPRESS) {
            return fail(call, KQ_INVALID_FORMAT, "");
        }
        int pageCount = 0;
        try {
            pageCount = tiff_page_count(storage.get());
        } catch (...) {
        }
        if (pageCount == 0) {
            return fail(call, KQ_INVALID_FORMAT, "");
        }
        const int result = tiff_path(call, storage.get(), progress);
        return result == 0 && call.damaged ? KQ_INVALID_FILE : result;
    } catch (...) {
        return fail(call, KQ_INVALID_FORMAT, "");
    }
    if (!info) {
        // A PDF document without a page to read gets the PDF path's own answer; anything else nothing
        // recognised is a format this library does not read.
        if (RstImageInfo::has_signature(storage.get(), RstImageFormat::PDF)) {
            return no_pdf_page(call, storage.get());
        }
        if (no_tiff_page()) {
            return fail(call, KQ_INVALID_FILE, kNoTiffPages);
        }
        return fail(call, KQ_INVALID_FORMAT, "");
    }
    const int pageCount = info->page_count();
    const int format = info->format.code();
    const RstHeader header = *info;
    const int x = info->x_resolution;
    const int y = info->y_resolution;
    info.reset();
    int result = KQ_INVALID_FORMAT;
    switch (format) {
    case RstImageFormat::TIFF:
        result = tiff_path(call, storage.get(), progress);
        break;
    case RstImageFormat::JPEG:
    case RstImageFormat::EXIF:
        // An Exif file that the TIFF probe did not take is a JPEG file with an Exif block, as cameras write
        // them: its resolution is the block's.
        if (format == RstImageFormat::EXIF && header.coding != RstHeader::CODING_JPEG) {
            return fail(call, KQ_INVALID_FORMAT, "");
        }
        result = jpeg_path(call, storage.get(), header, x, y, progress);
        break;
    case RstImageFormat::PDF:
        result = pdf_path(call, storage.get(), pageCount, progress);
        break;
    default:
        return fail(call, KQ_INVALID_FORMAT, "");
    }
    // Every page is in the output, but a damaged one is not its source's page: the call says so (each
    // damaged page has its log line).
    return result == 0 && call.damaged ? KQ_INVALID_FILE : result;
}

int kqchain::convert_page(const unsigned char* pixels, const KQPageDesc& desc, KQProgressCallback progress,
                          const KqStepRecords& records, RstMRCCommandVKM* command) {
    ChainCall call{"KQMRCPDFPage", false, records, nullptr, command, false, 0};
    PageSource page;
    page.header.width = desc.width;
    page.header.height = desc.height;
    page.header.bits_per_sample = 8;
    page.header.samples_per_pixel = desc.num_p;
    page.header.color_type = desc.colour == 1 ? RstColorType::gray() : RstColorType::rgb();
    page.dpi = static_cast<uint32_t>(desc.dpi);

    const RstHeader header = page.header;
    if (desc.colour == 0 && desc.interleave == 0) {
        // Planar: one grey raw reader per plane over the caller's pixels, merged into RGB pixels.
        page.make_reader = [pixels, header](Pipeline& p) {
            RstHeader plane = header;
            plane.samples_per_pixel = 1;
            plane.color_type = RstColorType::gray();
            const auto pitch = static_cast<uint32_t>(plane.raw_line_bytes());
            const size_t planeBytes = static_cast<size_t>(pitch) * static_cast<size_t>(header.height);
            std::vector<Pipeline> held;
            for (size_t c = 0; c < 3; ++c) {
                held.emplace_back(
                    RstReadRawFromByteArray::create(pixels + c * planeBytes, plane, pitch, false, false));
                if (!held.back()) {
                    p.reset(nullptr);
                    return;
                }
            }
            std::vector<RstRoot*> planes;
            for (Pipeline& h : held) {
                planes.push_back(h.hand_over());
            }
            p.reset(RstMerge8bitPlanes::create(planes, RstColorType::rgb()));
        };
        return run_page(call, page, 1, 1, progress);
    }
    page.make_reader = [pixels, header](Pipeline& p) {
        const auto pitch = static_cast<uint32_t>(header.raw_line_bytes());
        p.reset(RstReadRawFromByteArray::create(pixels, header, pitch, false, false));
        if (p && header.samples_per_pixel == 1) {
            // Grey pages go on as YCbCr, like colour pages.
            RstRoot* ycc =
                RstTransformColorTo::create(dynamic_cast<RstRead*>(p.get()), RstColorType::ycbcr());
            p.advance(ycc);
        }
    };
    return run_page(call, page, 1, 1, progress);
}
