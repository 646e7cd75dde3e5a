#pragma once

#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/tiff/RstBandRect.h"
#include "compactpdf/rst/tiff/RstReadTIFFHeader.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"

#include <cstdint>
#include <memory>
#include <vector>

/// The reader of a TIFF-FX mixed-raster-content page (RFC 3949): the bilevel mask of the primary
/// directory, the background and foreground layer images found through its SubIFDs and the next-directory
/// chains of those images, composed into one 8-bit 3-sample ITU Lab raster of the page's size. Where the
/// mask is set the foreground shows, elsewhere the background.
///
/// The page is delivered band by band, one band per mask strip. For each band only the layer images that
/// meet it are open, each through a read position of its own over the file. A layer image covers its
/// rectangle (the page's width, from its YPosition for its height at the page's resolution): the image,
/// scaled to the page's resolution (area projection for the background, nearest neighbour for the
/// foreground) and placed at its XPosition, over its DefaultImageColor (white for the background and black
/// for the foreground when absent). Later images of a layer are drawn over earlier ones; rows no image
/// covers take the layer's default.
class RstReadTIFFMRC {
public:
    /// Most layer directories followed for one page; a file with more is read as if it had these.
    static constexpr size_t kMaxLayerImages = 4096;

    /// The page reader, or null after -2 "RstReadTIFFMRC::create()" (null or bad storage, a header that is
    /// not an MRC primary directory) or the mask reader's report. flag must be 0. The header stays the
    /// caller's and is read at creation only; the storage must outlive the reader.
    static RstRead* create(InputStorage* storage, RstTIFFFXHeader* header, int flag);
};

/// The node of RstReadTIFFMRC.
class RstReadAndDecodeTIFFMRC : public RstRead {
public:
    ~RstReadAndDecodeTIFFMRC() override;

    void header(RstHeader& out) override;
    /// Finds the layer directories (-1 "RstReadTIFFMRC::next_layer_headers()" when out of memory).
    bool initiate() override;
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() override { return static_cast<int>(m_width) * 3; }

    /// The layer directories found, in the order they are drawn within their layer.
    const std::vector<RstPrivateHeaderPtr<RstReadTIFFHeader>>& layer_headers() const {
        return m_layerHeaders;
    }

private:
    friend class RstReadTIFFMRC;
    struct Child;
    struct Layer;

    RstReadAndDecodeTIFFMRC(InputStorage* storage, RstTIFFFXHeader* header, RstRead* mask);

    bool discover_layers();
    /// Opens the layer images that meet the band [top, bottom] and closes those above it.
    bool start_band(int32_t top, int32_t bottom);
    /// One row of a layer into line (width x 3 bytes); false on a failed image.
    bool compose_row(Layer& layer, int32_t row, uint8_t* line);

    InputStorage* m_storage;
    RstTIFFFXHeader* m_page;
    RstRead* m_mask;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_mark;
    long double m_xDpi;
    long double m_yDpi;
    std::vector<uint32_t> m_bandRows;
    size_t m_band = 0;
    RstBandRect m_bandRect;
    int32_t m_row = 0;
    std::vector<RstPrivateHeaderPtr<RstReadTIFFHeader>> m_layerHeaders;
    std::vector<bool> m_leftOut; // layer images already reported as unusable
    std::unique_ptr<Layer> m_background;
    std::unique_ptr<Layer> m_foreground;
    std::vector<uint8_t> m_maskLine;
    std::vector<uint8_t> m_backLine;
    std::vector<uint8_t> m_foreLine;
};
