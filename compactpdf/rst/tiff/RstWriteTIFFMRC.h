#pragma once

#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstWrite.h"
#include "compactpdf/rst/tiff/RstWriteTIFF.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMRCOption.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMultiPageManager.h"

#include <cstdint>
#include <memory>
#include <vector>

/// One layer image of an MRC page: the stripe (already scaled) and the option of its directory.
struct RstWriteTIFFMRCLayerImage {
    RstRead* link = nullptr;
    RstWriteTIFFOption option;
};

/// The TIFF-FX mixed-raster-content page writer (RFC 3949): the bilevel mask in the page's primary
/// directory, and the background and foreground layers cut into horizontal stripes, each stripe a layer
/// image of its own at the layer's resolution, below the primary directory. The primary directory's
/// SubIFDs lists the first background and the first foreground image; the images of one layer are chained
/// through their next-directory fields. For stripe i the file holds, in order: background directory i,
/// foreground directory i, mask strip i, background data i, foreground data i.
class RstWriteTIFFMRC {
public:
    /// The writer for a colour page (8 bits, 3 samples, uncoded), converted to ITU Lab first. Null after -2
    /// "RstWriteTIFFMRC::create()" (null link or manager, bad storage, a tiled option), -3
    /// "RstWriteTIFFMRC::create()." (another kind of input), or the reports of
    /// RstEncodeAndWriteTIFFMRC::create. Takes ownership of link.
    static RstWrite* create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                            const RstWriteTIFFMRCOption* option);

    /// The layer images of a layer's stripes, each scaled by 1 / divisor with nearest neighbours: ImageLayer
    /// [layer, stripe number from 1], the layer's resolution, and YPosition the rows above the stripe in
    /// inches of the page. A stripe whose scaled height does not scale back to its own height is written
    /// all the same after warning 202. Empty after -1 "RstWriteTIFFMRC::create_children_vector()" when an
    /// image cannot be made (the stripes not taken are released).
    static std::vector<RstWriteTIFFMRCLayerImage>
    create_children_vector(const std::vector<RstRoot*>& stripes, uint32_t divisor,
                           const RstWriteTIFFMRCOption& option, const RstCodingOption* layerOption,
                           uint32_t layer, const std::vector<uint32_t>& stripeHeights);
};

/// The writer node: the mask's strips through the ordinary strip machinery, the layer images of each
/// stripe written by ordinary TIFF writers into two child managers between the mask strips.
class RstEncodeAndWriteTIFFMRC : public RstWriteTIFF {
public:
    /// The writer for an ITU Lab page whose layers the option's layer mode asks for: 0 the three layers of
    /// RstMakeMRC3Layers (DEZOR in strips of RowsPerStrip), 1 mask and foreground (RstMakeMRC2LayersFore),
    /// 2 mask and background (RstMakeMRC2LayersBack); then as create_from_layers. Null after -2
    /// "RstEncodeAndWriteTIFFMRC::create()" for bad arguments, -2 "RstEncodeAndWriteTIFFMRC::create() - X
    /// resolution != Y resolution.", -2 "RstEncodeAndWriteTIFFMRC::create_option_and_layers()" for another
    /// layer mode, or the reports of the layer makers. Takes ownership of link.
    static RstWrite* create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                            const RstWriteTIFFMRCOption* option);

    /// The writer for layers already made: a 1-bit one-sample mask (raw, or run-length lines for the CCITT
    /// codings) and 8-bit 3-sample ITU Lab layers of the mask's size, either of them null. Each layer is cut
    /// into the mask's strips. option may be null (the default MRC option). Null after -2 (bad arguments,
    /// unequal resolutions) or -3 (layers of another kind or size) under the same text as create. Takes
    /// ownership of the three links.
    static RstWrite* create_from_layers(RstRead* mask, RstRead* background, RstRead* foreground,
                                        RstWriteTIFFMultiPageManager* manager,
                                        const RstWriteTIFFMRCOption* option);

    ~RstEncodeAndWriteTIFFMRC() override;

    /// The primary directory, then the two child managers (-1 "RstWriteTIFFMRC::initialize()").
    bool initiate() override;

protected:
    RstRoot* create_encoder(RstRead* source, OutputStorage* storage) override;
    bool end_stripe() override;
    bool start_stripe() override;

private:
    RstEncodeAndWriteTIFFMRC(RstNestedProcess* nested, RstWriteTIFFMultiPageManager* manager,
                             std::unique_ptr<RstWriteTIFFOption> header,
                             std::vector<RstWriteTIFFMRCLayerImage> background,
                             std::vector<RstWriteTIFFMRCLayerImage> foreground);

    /// Runs a stripe's layer writer to its end and releases it; false when it failed.
    bool finish_layer(RstWrite*& writer);
    /// Starts the next image of a layer (its directory is written at once) and points the primary
    /// directory's SubIFDs entry at the first one.
    bool start_layer(std::vector<RstWriteTIFFMRCLayerImage>& images, size_t& next,
                     RstWriteTIFFMultiPageManager* manager, RstWrite*& writer, size_t subIfd);
    void release_layers() noexcept;

    RstWriteTIFFMultiPageManager* m_pageManager;
    size_t m_backgroundIndex = 0;
    size_t m_foregroundIndex = 0;
    std::vector<RstWriteTIFFMRCLayerImage> m_foregroundImages;
    std::vector<RstWriteTIFFMRCLayerImage> m_backgroundImages;
    RstWrite* m_backgroundWriter = nullptr;
    RstWrite* m_foregroundWriter = nullptr;
    std::unique_ptr<RstWriteTIFFMultiPageManager> m_foregroundManager;
    std::unique_ptr<RstWriteTIFFMultiPageManager> m_backgroundManager;
};
