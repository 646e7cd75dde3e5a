#pragma once

#include "compactpdf/rst/geometry/RstRotate90.h"

#include <cstdint>

/// The line rotators: one gather per pixel layout (PixelBytes 0 for 1-bit single-sample pixels, else 1, 3
/// or 4 bytes of 8-bit samples) and angle. With W x H the source size, pixel k of output line r is
///   90:  source (x = r, y = H - 1 - k)        (column r from the bottom line upwards)
///   180: source (x = W - 1 - k, y = H - 1 - r) (line H - 1 - r reversed)
///   270: source (x = W - 1 - r, y = k)        (column W - 1 - r from the top line downwards)
/// 1-bit output bits beyond the width are 0.
template <int PixelBytes, int Angle> class RstRotate90Lines : public RstRotate90 {
public:
    int read(uint8_t* line) override;

protected:
    explicit RstRotate90Lines(RstRead* source) : RstRotate90(source, Angle) {}

    /// The per-angle factory: -2 nullText for a null source, -3 text unless the source is raw with the
    /// layout's bits and samples; the new node ended with rst_create_end. Takes ownership of source.
    template <class Node>
    static RstRoot* create_node(RstRoot* source, const char* nullText, const char* text);
};

/// Layout factory of 1-bit single-sample images: angle reduced into [0, 360); -2 "RstRotate90_1::create()"
/// for a null source or an angle that is not a multiple of 90; 0 answers the source; -3 for another layout
/// or a coded source; else the node of the angle's class. Takes ownership of source.
class RstRotate90_1 {
public:
    static RstRoot* create(RstRoot* source, int angle);
};

/// Layout factory of 8-bit single-sample images ("RstRotate90_8::create()"), as RstRotate90_1.
class RstRotate90_8 {
public:
    static RstRoot* create(RstRoot* source, int angle);
};

/// Layout factory of 8-bit three-sample images ("RstRotate90_24::create()"), as RstRotate90_1.
class RstRotate90_24 {
public:
    static RstRoot* create(RstRoot* source, int angle);
};

/// Layout factory of 8-bit four-sample images ("RstRotate90_32::create()"), as RstRotate90_1.
class RstRotate90_32 {
public:
    static RstRoot* create(RstRoot* source, int angle);
};

/// 1-bit quarter turn clockwise.
class RstRotate90_1_90 : public RstRotate90Lines<0, 90> {
public:
    /// -2 "RstRotate90_1_90::create" for null; -3 "RstRotate90_1_90::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<0, 90>;
    using RstRotate90Lines<0, 90>::RstRotate90Lines;
};

/// 1-bit half turn.
class RstRotate90_1_180 : public RstRotate90Lines<0, 180> {
public:
    /// -2 "RstRotate90_1_180::create" for null; -3 "RstRotate90_1_180::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<0, 180>;
    using RstRotate90Lines<0, 180>::RstRotate90Lines;
};

/// 1-bit quarter turn counter-clockwise.
class RstRotate90_1_270 : public RstRotate90Lines<0, 270> {
public:
    /// -2 "RstRotate90_1_270::create" for null; -3 "RstRotate90_1_270::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<0, 270>;
    using RstRotate90Lines<0, 270>::RstRotate90Lines;
};

/// 8-bit grey quarter turn clockwise.
class RstRotate90_8_90 : public RstRotate90Lines<1, 90> {
public:
    /// -2 "RstRotate90_8_90::create" for null; -3 "RstRotate90_8_90::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<1, 90>;
    using RstRotate90Lines<1, 90>::RstRotate90Lines;
};

/// 8-bit grey half turn.
class RstRotate90_8_180 : public RstRotate90Lines<1, 180> {
public:
    /// -2 "RstRotate90_8_180::create" for null; -3 "RstRotate90_8_180::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<1, 180>;
    using RstRotate90Lines<1, 180>::RstRotate90Lines;
};

/// 8-bit grey quarter turn counter-clockwise.
class RstRotate90_8_270 : public RstRotate90Lines<1, 270> {
public:
    /// -2 "RstRotate90_8_270::create" for null; -3 "RstRotate90_8_270::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<1, 270>;
    using RstRotate90Lines<1, 270>::RstRotate90Lines;
};

/// Three-sample quarter turn clockwise.
class RstRotate90_24_90 : public RstRotate90Lines<3, 90> {
public:
    /// -2 "RstRotate90_24_90::create" for null; -3 "RstRotate90_24_90::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<3, 90>;
    using RstRotate90Lines<3, 90>::RstRotate90Lines;
};

/// Three-sample half turn.
class RstRotate90_24_180 : public RstRotate90Lines<3, 180> {
public:
    /// -2 "RstRotate90_24_180::create" for null; -3 "RstRotate90_24_180::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<3, 180>;
    using RstRotate90Lines<3, 180>::RstRotate90Lines;
};

/// Three-sample quarter turn counter-clockwise.
class RstRotate90_24_270 : public RstRotate90Lines<3, 270> {
public:
    /// -2 "RstRotate90_24_270::create" for null; -3 "RstRotate90_24_270::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<3, 270>;
    using RstRotate90Lines<3, 270>::RstRotate90Lines;
};

/// Four-sample quarter turn clockwise.
class RstRotate90_32_90 : public RstRotate90Lines<4, 90> {
public:
    /// -2 "RstRotate90_32_90::create" for null; -3 "RstRotate90_32_90::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<4, 90>;
    using RstRotate90Lines<4, 90>::RstRotate90Lines;
};

/// Four-sample half turn.
class RstRotate90_32_180 : public RstRotate90Lines<4, 180> {
public:
    /// -2 "RstRotate90_32_180::create" for null; -3 "RstRotate90_32_180::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<4, 180>;
    using RstRotate90Lines<4, 180>::RstRotate90Lines;
};

/// Four-sample quarter turn counter-clockwise.
class RstRotate90_32_270 : public RstRotate90Lines<4, 270> {
public:
    /// -2 "RstRotate90_32_270::create" for null; -3 "RstRotate90_32_270::create()" for another layout.
    static RstRoot* create(RstRoot* source);

private:
    friend class RstRotate90Lines<4, 270>;
    using RstRotate90Lines<4, 270>::RstRotate90Lines;
};
