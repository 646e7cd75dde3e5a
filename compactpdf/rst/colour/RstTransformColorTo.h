#pragma once

class RstColorType;
class RstITULABRange;
class RstRead;
class RstRoot;

/// Converts a raster to another colour type by composing the colour stages: the one call through which the
/// library changes the colour type of an image. Colour-mapped rasters are converted by converting their
/// map (RstTransformColormapTo).
class RstTransformColorTo {
public:
    /// The reader delivering input in colour type target; ITU Lab uses the default T.42 range.
    static RstRoot* create(RstRead* input, const RstColorType* target);

    /// The same with the ITU Lab range given. Input itself when target is its colour type. Null input,
    /// null or unknown target: -2; an input colour type outside the ten known ones (or none): -304; gray
    /// to or from L* on other than 8-bit unsigned samples: -50; a table or matrix that cannot be made: -1;
    /// all under "RstTransformColorTo::create()". The stages used report their own refusals. On failure
    /// the input is left marked as failed to its caller.
    static RstRoot* create(RstRead* input, const RstColorType* target, const RstITULABRange* range);
};
