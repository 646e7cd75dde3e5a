#pragma once

#include <cstdint>

/// The colour interpretation of a raster's samples. Colour types are process-wide singletons compared by
/// identity: two headers have the same colour type exactly when they hold the same pointer. The predicates
/// serve code that treats a family alike (RstLstarColorType answers is_gray too; both Lab singletons answer
/// is_lab); identity serves code that must tell CIELAB from ITU Lab or L* from gray.
///
/// Each singleton is a function-local static, built on the first call of its accessor and never freed by
/// anyone but the runtime at exit. The first call is not locked against another thread's first call: a
/// program that may reach a colour type first from two threads calls the accessor once beforehand.
/// No operation fails.
class RstColorType {
public:
    virtual ~RstColorType() = default;

    RstColorType(const RstColorType&) = delete;
    RstColorType& operator=(const RstColorType&) = delete;

    virtual bool is_gray() const { return false; }
    virtual bool is_gray_reverse() const { return false; }
    virtual bool is_rgb() const { return false; }
    virtual bool is_cmy() const { return false; }
    virtual bool is_cmyk() const { return false; }
    virtual bool is_lab() const { return false; }
    virtual bool is_ycbcr() const { return false; }
    virtual bool is_hsl() const { return false; }
    virtual bool is_lstar() const { return false; }
    /// Samples per pixel; 0 for the unknown colour type.
    virtual int32_t channels() const { return 0; }

    /// The unknown colour type: every predicate false, 0 channels; never a valid conversion target.
    static const RstColorType* unknown();

    /// Shorthands for the class accessors (there is none for HSL or ITU Lab).
    static const RstColorType* gray();
    static const RstColorType* gray_reverse();
    static const RstColorType* rgb();
    static const RstColorType* cmy();
    static const RstColorType* cmyk();
    /// The CIELAB instance (RstLABColorType::instance).
    static const RstColorType* lab();
    static const RstColorType* ycbcr();
    static const RstColorType* lstar();

    /// Hands the colour types and their stage pixel codes to the framework's stage adapters
    /// (RstHeaderVantle), which may not name them. Called by RstFormatServices::install only, which
    /// programs call at start-up; calling it again is harmless.
    static void install_in_stage_adapters();

protected:
    RstColorType() = default;
};
