#pragma once
// The source's settings files in its per-user folder: the scan settings and the connection
// settings in "PrivteSettings.Ini", two options of the dialog in "KQ_NetScanUI.ini", and the
// folder of the favourite files. All are read and written through the profile functions, so
// other keys of the files are left alone.

#include <string>

#include "netsource/ui/ScanSettings.h"

struct CSourceSettings;

/// The per-user folder (the user's documents folder on Windows NT 5 and later, else the Windows
/// folder) + "\" + the product folder name + "\N42K"; each part is appended only while the
/// whole path fits 260 bytes, and the path stops growing at the first part that does not fit.
/// Empty when no first part is known.
std::string GetUserDataFolder();
/// The per-user folder, with "\favorite\" appended when `withFavorites`; the folder is created
/// with its missing parents.
std::string GetFavoriteFolder(bool withFavorites);
/// Full paths of the two settings files.
std::string PrivateSettingsPath();
std::string DialogOptionsPath();

/// The stored form of the proxy password: each byte as two characters 0x20 + nibble, each
/// character then XORed with the previous scrambled one (the first with 0x5D).
std::string ScramblePassword(const std::string& password);
/// The inverse; a last unpaired character is dropped.
std::string UnscramblePassword(const std::string& stored);

/// Reads the 26 scan settings keys (value encoding) with the file's defaults; the three lengths
/// are decimal millimetres (a stored whole number reads as such). Values the setting pages could
/// not show are brought within their limits (`ScanSettings::KeepWithinPageLimits`).
ScanSettings LoadScanSettings(const std::string& path);
/// Writes the 26 keys, each as a decimal integer; the three lengths with one decimal ("%.1f"),
/// so that a custom width of 215.9 mm stays 215.9.
void SaveScanSettings(const std::string& path, const ScanSettings& settings);
/// The "Favorite" key: the name of the favourite last selected.
std::string LoadLastFavorite(const std::string& path);
void SaveLastFavorite(const std::string& path, const std::string& name);

/// The connection keys (server, proxy, proxy login, authentication) into and out of the data
/// source's settings; the password is stored scrambled.
void LoadConnectionSettings(const std::string& path, CSourceSettings* source);
void SaveConnectionSettings(const std::string& path, const CSourceSettings& source);

/// "Common" of "SaveOption" and "UsePhoto" of "ScanOption"; a missing key is written with its
/// default ("1" and "0") and the default answered.
int LoadSaveOption(const std::string& path);
int LoadScanOption(const std::string& path);
