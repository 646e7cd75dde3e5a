#pragma once
// Codes the file writers of this folder throw for refused calls and for pages they cannot code.

#include "scandesk/Common/ComErrors.h"

/// A call out of order (a page before Open, rows without a page, …).
inline constexpr unsigned long kErrRefused = ComError_Code(-200);
/// A JPEG page while no JPEG coder is installed, or a failure of the JPEG coder.
inline constexpr unsigned long kErrJpeg = ComError_Code(-3520);
/// A coder that could not code a row or finish its stream (a CCITT encoder answering -1): the
/// page fails rather than losing rows.
inline constexpr unsigned long kErrCoder = ComError_Code(-3507);
