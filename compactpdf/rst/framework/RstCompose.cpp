/*
 * Gives the multi-source reader base its destructor, which adds no work.
 */
#include "compactpdf/rst/framework/RstCompose.h"

RstCompose::~RstCompose() = default;
