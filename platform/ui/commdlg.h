#pragma once
// Common file dialogs. Headless, the dialog is still a real modal dialog window while it is up:
// the folder line, the file-name edit, the type combo box filled from the filter, and the
// Save/Open and Cancel buttons, so that it can be drawn into a picture. The scripted user answers
// it as a person would (ScriptedUser::answerNextFileDialog): it types the name, chooses the type
// and presses the button, or presses Cancel; a dialog that finds no answer queued is cancelled.
// A name without a folder is taken in the current folder, which the folder line shows.
// The dialog's checks run on the typed name: a missing folder (OFN_PATHMUSTEXIST) or file
// (OFN_FILEMUSTEXIST) is reported in a message box, an existing file with OFN_OVERWRITEPROMPT
// is asked about, and a refused name lets the user answer again.
// The caller may add check boxes to the dialog (the newer dialog's customisation): they sit under
// the type list, and their states are read back before the caller's check of a name.

#include "platform/ui/UiConstants.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Control ids of the file dialog's template.
constexpr int stc2 = 0x0441; // "Save as type:" / "Files of type:"
constexpr int stc3 = 0x0442; // "File name:"
constexpr int stc4 = 0x0443; // "Save in:" / "Look in:"
constexpr int cmb1 = 0x0470; // the type combo box
constexpr int cmb2 = 0x0471; // the folder line
constexpr int lst1 = 0x0460; // the folder's subfolders and files
constexpr int edt1 = 0x0480; // the file-name edit

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of NUL-terminated texts (description, pattern), ended by an empty one
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;

/// Decides on a name the dialog has accepted; FALSE refuses it and the dialog asks again.
typedef BOOL (*SdFileNameCheck)(void* context, const OPENFILENAMEA* ofn);

/// A check box added to a file dialog: its control id and text, and its state (the initial one
/// going in; the one shown when a name is checked or the dialog ends, coming out).
struct SdFileDialogCheckButton {
    DWORD id;
    LPCSTR label;
    BOOL checked;
};

extern "C" {
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
/// The reason the last file dialog answered FALSE: 0 when the user cancelled.
DWORD CommDlgExtendedError();
/// The file dialog with a last check of the caller's (the class library's OnFileNameOK).
BOOL SdRunFileDialog(LPOPENFILENAMEA ofn, BOOL save, SdFileNameCheck check, void* context);
/// As SdRunFileDialog, with `count` check boxes added under the type list, one under the other.
/// Their states are stored back into `buttons` before each call of `check` and when the dialog
/// ends (also when it is cancelled).
BOOL SdRunFileDialogEx(LPOPENFILENAMEA ofn, BOOL save, SdFileNameCheck check, void* context,
                       SdFileDialogCheckButton* buttons, DWORD count);
}
