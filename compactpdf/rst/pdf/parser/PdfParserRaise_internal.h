#pragma once
// The error exit of the PDF parser is an exception caught only by the interface functions.

/// Thrown by rstPDFRaise; carries the parser code.
struct PdfRaised {
    int code;
};
