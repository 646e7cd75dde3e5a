#pragma once
// The save dialog: a save-type file dialog with the five file types, which carries the save
// options of the settings into the per-save option dialogs and back.
//
// The system's newer file dialog is the one shown; the "specify save options" check box is added
// through that dialog's customisation, under the file-type list, ticked from the ask-for-options
// setting. Ticked when a name is confirmed, it brings up the option dialog of the file type.

#include <string>

#include "platform/mfc/CFileDialog.h"
#include "scandesk/app/SaveFileType.h"

class CSaveFileDlg : public CFileDialog {
public:
    CSaveFileDlg(LPCSTR filter, CWnd* parent);

    /// Sets the file-name field (at most 259 bytes are taken).
    void SetInitialName(const char* name);
    /// The format of the chosen filter; None for a filter index that names none.
    SaveFileType GetFileType() const;
    /// The chosen path with the extension of its format added where the name lacks it: the
    /// file the save makes.
    std::string SavedPath() const;
    /// JPEG type: the JPEG quality index + 1; PDF with JPEG grey compression: the PDF JPEG
    /// quality index + 1; otherwise 0.
    int GetJpegQualityLevel() const;
    /// Types 1 and 3: the TIFF compression value; otherwise 0.
    int GetTiffCompression() const;

    int m_nJpegQuality = 1;
    int m_nPdfBwCompression = 0;
    int m_nPdfGrayCompression = 0;
    int m_nEncode = 0;
    int m_nPdfJpegQuality = 1;
    int m_nTiffCompression = 0;
    int m_nCorrection = 0;
    int m_nAskOptions = 0;
    std::string m_initialFolder;
    /// The highest page number a save of this batch can reach: the pending page count where the
    /// source knows it, else the most pages one save takes. A single-page format names its later
    /// pages by number, and a name whose numbered names the file system cannot take is refused.
    int m_nLastPageNumber = 1;

    INT_PTR DoModal() override;

protected:
    /// After the base check: with the options box ticked, shows the option dialog of the type
    /// and refuses the name when it is cancelled.
    BOOL OnFileNameOK() override;

private:
    /// State of the options check box as shown (0 or 1).
    int OptionsBoxState() const;
};
