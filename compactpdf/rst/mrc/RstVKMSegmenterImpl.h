#pragma once
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/mrc/RstObjectMaker.h"
#include "compactpdf/src/VKMMRC.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class RstRead;

/// The segmenter node: owns one service context of the N-layer segmentation library for one page, hands
/// it the page's rows as it asks for them and turns the planes it answers into a canvas (JPEG background
/// and G4 colour masks, kept coded). The page reader is its only source.
class RstVKMSegmenterImpl : public RstObjectMaker<RstMRCCanvas*> {
public:
    /// The node, initiated (parameter file parsed, page plane described). Takes page over. Failures under
    /// "RstVKMSegmenterImpl::create()": null page or path, a resolution not above 0 -2; a page that is
    /// neither 8-bit grey nor 3-sample YCbCr -3. Initiation failures are reported by initiate. With a
    /// cache (which outlives the node), the library's page-sized buffers are taken from it and given
    /// back, for the next page of the job.
    static RstVKMSegmenterImpl* create(RstRoot* page, double xResolution, double yResolution,
                                       const char* parameterFile, SBlockCache* cache = nullptr);

    /// Opens the parameter file (-10 when it cannot be opened), starts the service (0 when it refuses the
    /// file), and makes the library's image record with one page plane whose rows come from the page
    /// reader on request (-1 when any of these cannot be had); all under "RstVKMSegmenterImpl::initiate()".
    bool initiate() override;

    /// The first call segments the page while reading it (a page that ends before its height is -3; the
    /// reader's own exceptions pass through), 0 when the library fails, and converts the planes; failures
    /// under "RstVKMSegmenterImpl::make()". Every call answers a new clone of the one canvas, owned by
    /// the caller; null after a report. A page 1 pixel wide or high is segmented with that column or row
    /// given twice (the library works on 2 x 2 blocks); its canvas has the page's size, every object on it.
    RstMRCCanvas* make() override;

    ~RstVKMSegmenterImpl() override;

    double x_resolution;
    double y_resolution;
    std::string parameter_file;
    SState* context = nullptr;
    VKMImage* input_image = nullptr;
    RstMRCCanvas* canvas = nullptr;
    /// Page buffers of the job, or null.
    SBlockCache* block_cache = nullptr;
    /// The page reader's header, read at initiation.
    RstHeader page_header;

private:
    RstVKMSegmenterImpl(RstRoot* page, double xResolution, double yResolution, const char* parameterFile,
                        SBlockCache* cache);
    void free_input() noexcept;
    /// The row source of the page plane: row y of the page reader, or null (page_short or read_error
    /// set) when the reader has no such row.
    static const unsigned char* next_row(void* self, int y);

    VKMRowSource row_source{};
    RstRead* page_reader = nullptr; // the source, while the library reads it
    std::vector<uint8_t> line;      // the reader's last row
    int rows_read = 0;
    bool page_short = false;
    std::exception_ptr read_error;
};

/// Turns the planes the segmentation library answers into canvas objects. Stateless.
class RstConvertVKMToCanvas {
public:
    /// The canvas of image (the library's output) over background, owned by the caller. An invalid plane
    /// list is -2, a canvas that cannot be made -1, both under "RstConvertVKMToCanvas::convert()".
    virtual RstMRCCanvas* convert(const VKMImage* image, const RstMRCCanvas::ConstantColor& background);
    /// A reader over a copy of one plane's bytes: coded planes (JPEG, CCITT) stay coded.
    virtual RstRead* plane_reader(const struct VKMPlane* plane, RstHeader& header);
};
