#pragma once
// What a save made of its batch, as a value: the pages kept, the files that hold them, and the page
// it stopped at when one could not be saved. The person is told this with the reason it stopped.

#include <string>

struct SaveReport {
    int pagesSaved = 0;    ///< pages kept whole, counted from page 1
    std::string firstFile; ///< the name of the file holding page 1 (the one file of a multipage save)
    std::string lastFile;  ///< the name of the file holding the last page kept (one file a page)
    /// The page the save stopped at, not kept whole (one the source cancelled stays in its file as far
    /// as it came); 0 when the save ran to its end.
    int stoppedAt = 0;
};

/// The lines added to the reason a save stopped while the source may have had more sheets: which
/// pages were saved and where (or that none was), and that the page it stopped at and the sheets
/// behind it were neither saved nor scanned.
std::string StoppedBatchText(const SaveReport& report);
