#pragma once

// libpng's structures, named without its header: only the PNG reader's sources include <png.h>.
struct png_struct_def;
struct png_info_def;

/// The libpng types the PNG reader's classes hold.
class RstPNGTypes {
public:
    using PngStruct = png_struct_def*;
    using PngInfo = png_info_def*;
};
