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
    /// to its extension. The file is written beside its place first and then put there whole:
    /// answers false when that failed, and then the file that was there is left as it was and
    /// no partly written file stays. GetPath names the file either way.
    bool Write(const char* fileName, const char* folder);
    /// Reads Name, Comment and the settings of the file (ReadDefaults for whatever is missing, and for a
    /// length that is no finite number); values the setting pages could not show are brought within
    /// their limits (`ScanSettings::KeepWithinPageLimits`).
    void Read(const std::string& path);
    /// Reads the favourite file at `path` as the favourite folder holds it: as Read, but the Name
    /// is the file's (NameOfFile), whatever the file says inside, so that the name shown is the
    /// file that overwriting and deleting act on.
    void Load(const std::string& path);
    /// Copies the favourite file `source` to `target` with the Name inside made the target's
    /// (NameOfFile). The copy is made beside the target and then put in its place, replacing a
    /// file there only with `replace`: answers false when it could not be made, and then the
    /// target is as it was and no part of the copy stays.
    static bool CopyIn(const std::string& source, const std::string& target, bool replace);
    /// The favourite name a file stands for: its name without folder and without a final
    /// extension of favourite files (in any case, as the folder search finds them).
    static std::string NameOfFile(const std::string& path);
    /// What a favourite file without settings reads: each setting's default as the pages put it
    /// (list positions), so that a missing key reads as the standard settings hold it.
    static ScanSettings ReadDefaults();

    /// What a file offered as a favourite is.
    enum class FileCheck {
        Favorite,    ///< section "favorite", every value one its setting can hold
        Unreadable,  ///< the file could not be read
        NotFavorite, ///< no section "favorite": an empty file, a text or any other file
        BadValue,    ///< a setting holds no number, one outside its list, or a length no finite number
    };
    /// Checks the file at `path` before it is taken as a favourite (an import); for BadValue,
    /// `badKey` receives the first key at fault.
    static FileCheck Check(const std::string& path, std::string* badKey);

    /// A length in millimetres as a favourite's file keeps it (to a tenth): the setting pages hand
    /// their lengths in through this, so that a record read from the pages equals the same record
    /// read back from its file, whatever unit the pages show.
    static double KeptLength(double millimetres);

    /// "." + the extension of favourite files.
    static std::string Extension();

    ScanSettings Settings; ///< list positions; lengths in millimetres

private:
    bool WriteKeys(const std::string& path) const;

    int m_nCurrent = 0;
    int m_nStandard = 0;
    std::string m_strName;
    std::string m_strComment;
    std::string m_strPath;
};
