#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// The scaling entry point: a method command chooses the two-pass scaler chain (a width scaler and a
/// height scaler) that brings a raster to a new size.
class RstScale {
public:
    /// The scaling method handed to RstScale::create. Kinds carry no data: the kind is the method.
    class ScaleCommand {
    public:
        virtual ~ScaleCommand() = default;
        /// The head node of the method's scaler chain over reader, or null after a report; the chain is
        /// ended under a guard over reader. Takes ownership of reader.
        virtual RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const = 0;
        /// A new heap copy of the same kind, owned by the caller.
        virtual ScaleCommand* clone() const = 0;
    };

    /// Nearest neighbour on the input as it is (RstScaleNN).
    class NearestNeighbor;
    /// Linear interpolation on the 8-bit expansion of the input (RstScaleLI).
    class Linear;
    /// Quadratic interpolation on the 8-bit expansion of the input (RstScale2D).
    class TwoDimension;
    /// Cubic convolution on the 8-bit expansion of the input (RstScaleCC).
    class CubicConvolution;
    /// Cubic B-spline on the 8-bit expansion of the input (RstScaleBS).
    class BSpline;
    /// Area means on the 8-bit expansion of the input (RstScalePP).
    class Projection;
    /// The darkest pixel of each block, on the input as it is (RstScaleLightness with min 1).
    class MinLightness;
    /// The lightest pixel of each block, on the input as it is (RstScaleLightness with min 0).
    class MaxLightness;

    /// The chain that command builds over reader for |newWidth| x newHeight (a negative width mirrors), or
    /// null after a report. A null reader or a zero size is -2 "RstScale::create()" and leaves reader
    /// untouched; a null command is -2 with the same text as well. The command is only borrowed.
    static RstRoot* create(RstRoot* reader, int32_t newWidth, int32_t newHeight, const ScaleCommand* command);

    /// The 8-bit expansion the interpolating methods work on: 1-bit samples become 0 and 255, colour-mapped
    /// input becomes its map's colours; 8-bit input without map is answered unchanged. Takes ownership.
    static RstRoot* expand_to_8bit(RstRoot* reader);
};

class RstScale::NearestNeighbor : public RstScale::ScaleCommand {
public:
    RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const override;
    ScaleCommand* clone() const override { return new NearestNeighbor; }
};

class RstScale::Linear : public RstScale::ScaleCommand {
public:
    RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const override;
    ScaleCommand* clone() const override { return new Linear; }
};

class RstScale::TwoDimension : public RstScale::ScaleCommand {
public:
    RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const override;
    ScaleCommand* clone() const override { return new TwoDimension; }
};

class RstScale::CubicConvolution : public RstScale::ScaleCommand {
public:
    RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const override;
    ScaleCommand* clone() const override { return new CubicConvolution; }
};

class RstScale::BSpline : public RstScale::ScaleCommand {
public:
    RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const override;
    ScaleCommand* clone() const override { return new BSpline; }
};

class RstScale::Projection : public RstScale::ScaleCommand {
public:
    RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const override;
    ScaleCommand* clone() const override { return new Projection; }
};

class RstScale::MinLightness : public RstScale::ScaleCommand {
public:
    RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const override;
    ScaleCommand* clone() const override { return new MinLightness; }
};

class RstScale::MaxLightness : public RstScale::ScaleCommand {
public:
    RstRoot* create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const override;
    ScaleCommand* clone() const override { return new MaxLightness; }
};
