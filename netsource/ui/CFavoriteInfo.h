#pragma once
// A favourite: a named, commented copy of the scan settings in list positions, stored as one
// ini-syntax file (section "favorite") in the favourite folder. Elements 0 and 1 of the dialog's
// list are the built-in current and standard settings, which have no file.

#include <string>

#include "netsource/ui/ScanSettings.h"

class CFavoriteInfo {
public:
    CFavoriteInfo() = default;

    /// Copies the 26 settings, not the flags, name, comment or file.
    void CopySettings(const CFavoriteInfo& other);
    /// The built-in entries: flag set, name from the string table, comment empty.
    void MakeCurrentSettings();
    void MakeStandard();
    void SetNameComment(const std::string& name, const std::string& comment);
    const std::string& GetName() const { return m_strName; }
    const std::string& GetComment() const { return m_strComment; }
    bool IsCurrentSettings() const { return m_nCurrent != 0; }
    bool IsStandard() const { return m_nStandard != 0; }
    /// The file this record was read from or last written to; empty for a record without one.
    const std::string& GetPath() const { return m_strPath; }

    /// Writes the record. Without `fileName` the file is named after the Name (nothing is written
    /// for an empty Name) in `folder`, or in the favourite folder without one; the extension is
    /// appended unless the name ends with it. With `fileName` the Name becomes the file name up
    /// to its extension. Answers false when the file could not be written whole; GetPath then
    /// names the file it was written to.
    bool Write(const char* fileName, const char* folder);
    /// Reads Name, Comment and the settings of the file (defaults for whatever is missing); values
    /// the setting pages could not show are brought within their limits
    /// (`ScanSettings::KeepWithinPageLimits`).
    void Read(const std::string& path);
    /// What a favourite file without settings reads: positions 0, custom size 100 × 100 mm, edge
    /// erase 2 mm.
    static ScanSettings ReadDefaults();

    /// A length in millimetres as a favourite's file keeps it (to a tenth): the setting pages hand
    /// their lengths in through this, so that a record read from the pages equals the same record
    /// read back from its file, whatever unit the pages show.
    static double KeptLength(double millimetres);

    /// "." + the extension of favourite files.
    static std::string Extension();

    ScanSettings Settings; ///< list positions; lengths in millimetres

private:
    int m_nCurrent = 0;
    int m_nStandard = 0;
    std::string m_strName;
    std::string m_strComment;
    std::string m_strPath;
};
