/*
 * Answers a string literal, which callers must not free.
 */
#include "compactpdf/rst/framework/RstVersion.h"

const char* rst_version_string() {
    return "3.6.3.0";
}
