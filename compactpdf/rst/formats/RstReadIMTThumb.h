#pragma once

class InputStorage;
class RstRead;
class RstReadIMTHeader;

/// Reads the thumbnail record of the page-record stream that the PDF reader writes for one page.
class RstReadIMTThumb {
public:
    /// A reader of the thumbnail's data (see RstReadIMSThumbCore::create_thumbnail_reader), or null; with a
    /// null header the stream is probed first. Reports -2 under "RstReadIMTThumb::create()" for a null or
    /// bad storage and -12 when the probe fails.
    static RstRead* create(InputStorage* records, InputStorage* data, const RstReadIMTHeader* header);
};
