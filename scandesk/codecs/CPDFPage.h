#pragma once
// A page of the PDF writer: its object numbers and its MediaBox in points.

#include "scandesk/codecs/DObject.h"

class CComFile;

class CPDFPage : public DObject {
public:
    CPDFPage(int number, int parent, int resources, int contents)
        : m_number(number), m_parent(parent), m_resources(resources), m_contents(contents) {}
    /// Writes the page object (the caller has noted its position for the cross-reference table).
    void Write(CComFile& file) const;

    int m_number;
    int m_parent;
    int m_resources;
    int m_contents;
    double m_x0 = 0;
    double m_y0 = 0;
    double m_x1 = 0;
    double m_y1 = 0;
};
