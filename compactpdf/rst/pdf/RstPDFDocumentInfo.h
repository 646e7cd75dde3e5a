#pragma once
#include <string>

/// The document information of a PDF document: the header version, the information strings (in the
/// process's multibyte code page, UTF-8 here) and the viewer's fit-window switch.
class RstPDFDocumentInfo {
public:
    /// Version 130, empty strings, fit-window on.
    RstPDFDocumentInfo() = default;

    /// 100 x major + 10 x minor of the version written in the header.
    int version = 130;
    std::string author;
    std::string subject;
    std::string keywords;
    std::string producer;
    std::string creator;
    std::string title;
    /// Filled by the manager when it writes the document objects.
    std::string creation_date;
    /// Non-zero asks viewers to fit the window to the page.
    int fit_window = 1;
};
