// The source's settings files, the scrambled password, the option tables and the favourite
// records and name rules, on real files in a scratch per-user folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CFavoriteInfo.h"
#include "netsource/ui/CFavoriteSummary.h"
#include "netsource/ui/CLengthEdit.h"
#include "netsource/ui/FavoriteNames.h"
#include "netsource/ui/OptionTables.h"
#include "netsource/ui/SettingsFiles.h"
#include "platform/windows.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as text with its line breaks kept, so tests can match complete lines such
// as "Key=value\n". A file that cannot be opened gives an empty string rather than an error, and a
// search for a key in it then finds nothing.
std::string readSettingsFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points the per-user documents folder at a scratch folder through XDG_DOCUMENTS_DIR. folder_ is
// where the product's files are expected below it, written with the separators of the file system.
// SetUp makes only root_, so whatever appears in folder_ was made by the code under test.
class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("sd_ui_settings_" + std::to_string(getpid()));
        // A run that ended before TearDown may have left a folder under the same process id. Its
        // settings would otherwise be read where a test expects defaults.
        fs::remove_all(root_);
        fs::create_directories(root_);
        setenv("XDG_DOCUMENTS_DIR", root_.c_str(), 1);
        folder_ = root_ / "Korvalis/Lumora Grand/N42K";
    }
    void TearDown() override {
        unsetenv("XDG_DOCUMENTS_DIR");
        // The code page is shared by the whole process. It is put back here rather than at the end
        // of a test, because a failed ASSERT leaves the test body early but still reaches
        // TearDown.
        SdSetAnsiCodePage(0);
        std::error_code ec;
        // The overload with an error code does not throw for a file system error, so a failed
        // removal does not fail the test.
        fs::remove_all(root_, ec);
    }
    fs::path root_, folder_;
};

// Checks the stored form in both directions. The chain for "ab" starts with 0x26 ^ 0x5D = 0x7B
// '{', then 0x21 ^ 0x7B = 0x5A 'Z', 0x26 ^ 0x5A = 0x7C '|' and 0x22 ^ 0x7C = 0x5E '^'. Since each
// character depends on the one before it, the two 0x26 halves come out as different characters. A
// change to this form would make passwords already stored unreadable.
TEST(PasswordScrambleTest, StoredFormAndBack) {
    struct Row {
        const char* why;
        std::string password, stored;
    } rows[] = {
        // 'a' 0x61 gives 0x26 0x21, 'b' 0x62 gives 0x26 0x22; each then XORed with the previous
        // scrambled character, the first with 0x5D.
        {"two bytes become four characters", "ab", "{Z|^"},
        {"an empty password stays empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(ScramblePassword(row.password), row.stored);
        EXPECT_EQ(UnscramblePassword(row.stored), row.password);
    }
    // Every byte survives, multibyte text and high bytes included.
    const std::string all = "pass\xE3\x81\x82\x01\xFF word";
    // The text has 14 bytes and so 28 scrambled characters. Bytes such as 0x01 and 0xFF show that
    // the password is handled as plain bytes, not as text of some code page.
    EXPECT_EQ(UnscramblePassword(ScramblePassword(all)), all);
    EXPECT_EQ(ScramblePassword(all).size(), 2 * all.size());
    // A stored value of odd length loses its last character.
    EXPECT_EQ(UnscramblePassword("{Z|^x"), "ab");
}

TEST_F(UserFolderTest, FolderAndFileNames) {
    // The product part is joined with backslashes even though the root keeps the separators of the
    // file system. The check on disk below uses folder_ with forward slashes, so both spellings
    // have to lead to the same folder.
    EXPECT_EQ(GetUserDataFolder(), root_.string() + "\\Korvalis\\Lumora Grand\\N42K");
    // Asking for the folder's name alone has not made the favourites folder. It appears only after
    // the call with true.
    EXPECT_FALSE(fs::exists(folder_ / "favorite"));
    GetFavoriteFolder(true);
    EXPECT_TRUE(fs::is_directory(folder_ / "favorite")); // made with its parents
    // The file name is matched exactly as spelled here. Other tests open the same spelling
    // directly through folder_, so the name and those tests have to change together, and a
    // settings file already on disk would no longer be found.
    EXPECT_EQ(PrivateSettingsPath(), GetUserDataFolder() + "\\PrivteSettings.Ini");
    EXPECT_EQ(DialogOptionsPath(), GetUserDataFolder() + "\\KQ_NetScanUI.ini");
}

// Shows that a refused part ends the building of the path. The documents folder has 240 bytes and
// the first part would bring it to 262. The second part, "\N42K", is 5 bytes and would fit on its
// own at 245, yet it is left out too, so the result is not a path with its middle missing.
TEST_F(UserFolderTest, APathThatWouldNotFitStopsGrowing) {
    // A documents folder of 240 bytes leaves room for the product folder (22 bytes with its
    // separator would pass 260) and so for neither part.
    const std::string longFolder = root_.string() + "/" + std::string(240 - root_.string().size() - 1, 'd');
    fs::create_directories(longFolder);
    // Replaces the value SetUp gave. The long folder lies inside root_, so TearDown removes it
    // with the rest.
    setenv("XDG_DOCUMENTS_DIR", longFolder.c_str(), 1);
    EXPECT_EQ(GetUserDataFolder(), longFolder);
}

TEST_F(UserFolderTest, ScanSettingsDefaultsAndTheirFile) {
    const std::string path = PrivateSettingsPath();
    // No file yet: the defaults of the settings file.
    const ScanSettings loaded = LoadScanSettings(path);
    // A missing file is no error for the loader. It gives the same values as FileDefaults, so a
    // first start needs no file to be prepared.
    EXPECT_EQ(loaded, ScanSettings::FileDefaults());
    // The settings file holds codes, not list positions. Image mode 2 is the first entry of its
    // list, text and photo, and the automatic size 3 further down is A3, also the first entry of
    // its list.
    EXPECT_EQ(loaded.ImageMode, 2);
    EXPECT_EQ(loaded.Photographs, -1);
    EXPECT_EQ(loaded.MagnificationAuto, 3);
    EXPECT_DOUBLE_EQ(loaded.EdgeErase, 2.0);

    // Starting from the file defaults gives the fields not set below values that survive loading,
    // which the comparison of the whole structure relies on.
    ScanSettings s = ScanSettings::FileDefaults();
    // Code 2 is the custom size in this file. A favourite record stores the same choice as list
    // position 27.
    s.InputMediumSize = 2;
    s.InputMediumCustomWidth = 215.9; // Letter keeps its tenths
    s.InputMediumCustomHeight = 279.4;
    s.Brightness = -3;
    s.Correction = 7; // carried only
    SaveScanSettings(path, s);
    // The comparison holds because the lengths lie inside the limits applied on reading: 215.9 is
    // under the 432 mm for a width and 279.4 under the 297 mm for a height. A value past its limit
    // would come back changed.
    EXPECT_EQ(LoadScanSettings(path), s);
    const std::string text = readSettingsFile(folder_ / "PrivteSettings.Ini");
    // The line break in the searched text makes the match cover the whole value, so a longer
    // number such as 215.90000001 would not pass.
    EXPECT_NE(text.find("InputMediumCustomWidth=215.9\n"), std::string::npos);
    EXPECT_NE(text.find("Brightness=-3\n"), std::string::npos);
    EXPECT_NE(text.find("Correction=7\n"), std::string::npos);
    // A file of whole millimetres, as older versions wrote it, reads as such.
    WritePrivateProfileStringA("Settings", "InputMediumCustomWidth", "215", path.c_str());
    EXPECT_DOUBLE_EQ(LoadScanSettings(path).InputMediumCustomWidth, 215.0);
    // Other keys of the file are left alone.
    WritePrivateProfileStringA("Other", "Key", "kept", path.c_str());
    // Saving again over a file that now has a foreign section shows that keys are replaced in
    // place and the file is not written anew.
    SaveScanSettings(path, s);
    EXPECT_NE(readSettingsFile(folder_ / "PrivteSettings.Ini").find("[Other]\nKey=kept\n"),
              std::string::npos);
}

// Saves a full set of connection settings, checks the file character by character and loads it
// again. The password is plain in the structure on both sides and scrambled only in the file.
TEST_F(UserFolderTest, ConnectionSettingsStoreThePasswordScrambled) {
    const std::string path = PrivateSettingsPath();
    CSourceSettings out;
    out.server = "scan.example";
    out.proxyName = "proxy";
    out.proxyPort = "8080";
    out.user = "user";
    out.password = "ab";
    out.authId = "id7";
    out.timeout = 30;
    out.enableProxy = 1;
    out.enableAuth = 1;
    out.authMode = 1;
    SaveConnectionSettings(path, out);
    // Comparing the complete text fixes the order of the keys and their uneven spelling, such as
    // "Proxy Name" beside "Proxy port". "{Z|^" is the scrambled form of "ab".
    EXPECT_EQ(readSettingsFile(folder_ / "PrivteSettings.Ini"),
              "[Settings]\nServer=scan.example\nProxy Name=proxy\nProxy port=8080\nUser name=user\n"
              "Password={Z|^\nAuth ID=id7\nTimeout=30\nEnableProxy=1\nEnableAuth=1\nAuth Mode=1\n");
    CSourceSettings in;
    // Loads into a fresh structure, so the values compared below come from the file and not from
    // what was saved.
    LoadConnectionSettings(path, &in);
    EXPECT_EQ(in.server, out.server);
    EXPECT_EQ(in.proxyPort, out.proxyPort);
    EXPECT_EQ(in.password, "ab");
    EXPECT_EQ(in.authId, out.authId);
    EXPECT_EQ(in.timeout, 30);
    // The three switches were each saved as 1, so their sum has to be 3. One that was lost and
    // came back as 0 would lower it.
    EXPECT_EQ(in.enableProxy + in.enableAuth + in.authMode, 3);
}

TEST_F(UserFolderTest, DialogOptionsGetTheirDefaultsWritten) {
    const std::string path = DialogOptionsPath();
    // No file exists yet. Each load returns its default and also writes it, so the order of these
    // two calls decides the order of the sections in the text compared below.
    EXPECT_EQ(LoadSaveOption(path), 1);
    EXPECT_EQ(LoadScanOption(path), 0);
    EXPECT_EQ(readSettingsFile(folder_ / "KQ_NetScanUI.ini"),
              "[SaveOption]\nCommon=1\n\n[ScanOption]\nUsePhoto=0\n");
    WritePrivateProfileStringA("SaveOption", "Common", "0", path.c_str());
    WritePrivateProfileStringA("ScanOption", "UsePhoto", "1", path.c_str());
    // A stored value wins over the default. Both values were turned round, 1 to 0 and 0 to 1, so a
    // loader that wrote its default again would be noticed.
    EXPECT_EQ(LoadSaveOption(path), 0);
    EXPECT_EQ(LoadScanOption(path), 1);
}

// Favourite files are imported from anywhere and the settings file may be edited by hand: what
// they hold is brought within what the setting pages offer before anything shows or scans it.
TEST_F(UserFolderTest, ValuesOutsideThePagesAreRefusedOrClampedWhenRead) {
    // The two kinds of file use the same keys with different meanings. A favourite holds list
    // positions and the settings file holds codes, so a density of "-1" is refused in the first,
    // while "-3" is a proper value in the second.
    enum class File { Favorite, Settings };
    // One value written to one key, and what the field holds after reading. Choices out of range
    // fall back to a default, while numbers out of range are clamped to the nearer limit: zoom 401
    // gives 400 and -5 gives 25. Infinity differs by file, taking the default 100 in a favourite
    // and the limit 432 in the settings file.
    struct Row {
        const char* why;
        File file;
        const char* key;
        const char* text;
        double expected; // the field after reading, whatever its type
    } rows[] = {
        {"a colour position past the list takes the default", File::Favorite, "ColorMode", "99", 0},
        {"a negative resolution position takes the default", File::Favorite, "Resolution", "-2101", 0},
        {"the custom size is the last size position", File::Favorite, "InputMediumSize", "27", 27},
        {"one past the custom size takes automatic", File::Favorite, "InputMediumSize", "28", 0},
        {"a density position past the list takes normal (3)", File::Favorite, "Brightness", "7", 3},
        {"a density code in a favourite is no position", File::Favorite, "Brightness", "-1", 3},
        {"a fixed ratio past the list takes 70 %", File::Favorite, "MagnificationFixed", "7", 1},
        {"an automatic size past the list takes A3", File::Favorite, "MagnificationAuto", "26", 0},
        {"a check box holds 0 or 1", File::Favorite, "Photographs", "2", 0},
        {"the paper place is one of two radios", File::Favorite, "PaperPlace", "2", 0},
        {"a zoom above the spin is clamped", File::Favorite, "MagnificationZoom", "401", 400},
        {"a zoom below the spin is clamped", File::Favorite, "MagnificationZoom", "-5", 25},
        {"a zoom of 0 is clamped to the spin", File::Favorite, "MagnificationZoom", "0", 25},
        {"an empty zoom reads the page's default", File::Favorite, "MagnificationZoom", "", 100},
        {"a huge width is clamped to 432 mm", File::Favorite, "InputMediumCustomWidth", "1e308", 432},
        {"an infinite width takes the read default", File::Favorite, "InputMediumCustomWidth", "inf", 100},
        {"a width that is no number takes the read default", File::Favorite, "InputMediumCustomWidth", "nan",
         100},
        {"a height too large for a double takes the read default", File::Favorite, "InputMediumCustomHeight",
         "1e400", 100},
        {"a width of 1e10 mm is clamped", File::Favorite, "InputMediumCustomWidth", "1e10", 432},
        {"a width below the page's 15 mm is clamped", File::Favorite, "InputMediumCustomWidth", "-5", 15},
        {"a width of -infinity takes the read default", File::Favorite, "InputMediumCustomWidth", "-infinity",
         100},
        {"a height above 297 mm is clamped", File::Favorite, "InputMediumCustomHeight", "1e10", 297},
        {"an edge erase that is no number takes 2 mm", File::Favorite, "EdgeErase", "nan", 2},
        {"an edge erase above 50 mm is clamped", File::Favorite, "EdgeErase", "51", 50},
        {"a carried-only field is kept as it is", File::Favorite, "Correction", "123456", 123456},

        {"a colour code no row has takes colour", File::Settings, "ColorMode", "3", 0},
        {"code 1 of the sizes does not occur", File::Settings, "InputMediumSize", "1", 0},
        {"code 2 is the custom size", File::Settings, "InputMediumSize", "2", 2},
        {"density codes run from -3", File::Settings, "Brightness", "-3", -3},
        {"a density code past +3 takes normal", File::Settings, "Brightness", "4", 0},
        {"an image mode code no row has takes text and photo", File::Settings, "ImageMode", "3", 2},
        {"-1 marks the photo option off", File::Settings, "Photographs", "-1", -1},
        {"another photographic paper code takes OFF", File::Settings, "Photographs", "-2", 0},
        {"an automatic size code past 11x17 takes A3", File::Settings, "MagnificationAuto", "29", 3},
        {"a stored zoom of 0 is clamped to the spin", File::Settings, "MagnificationZoom", "0", 25},
        {"an infinite width is clamped", File::Settings, "InputMediumCustomWidth", "inf", 432},
        {"a width of 1e308 mm is clamped", File::Settings, "InputMediumCustomWidth", "1e308", 432},
        {"a height that is no number takes 100 mm", File::Settings, "InputMediumCustomHeight", "nan", 100},
        {"an edge erase of 1e10 mm is clamped", File::Settings, "EdgeErase", "1e10", 50},
    };
    // Makes the favourites folder first, so that the writes of single keys below have a folder to
    // put odd.sfj in.
    GetFavoriteFolder(true);
    const std::string favoritePath = (folder_ / "favorite/odd.sfj").string();
    const std::string settingsPath = PrivateSettingsPath();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.why) + ": " + row.key + "=" + row.text);
        const bool favorite = row.file == File::Favorite;
        const std::string& path = favorite ? favoritePath : settingsPath;
        // Starting without the file leaves this row's key as the only one in it, so a value from
        // an earlier row cannot influence the reading.
        fs::remove(path);
        WritePrivateProfileStringA(favorite ? "favorite" : "Settings", row.key, row.text, path.c_str());
        ScanSettings read;
        if (favorite) {
            // A new record for each row, so that a field which Read left alone could not show the
            // value of the row before.
            CFavoriteInfo record;
            record.Read(path);
            read = record.Settings;
        } else {
            read = LoadScanSettings(path);
        }
        // Looks the field up by its key in the settings' own field table, which saves naming the
        // members here. A row's key has to match a field's key exactly for its value to be
        // compared.
        for (const ScanSettings::Field& f : ScanSettings::Fields()) {
            if (std::string(f.key) != row.key)
                continue;
            // A field entry points either to an integer member or to a length member, and a null
            // integer pointer marks a length. Integers up to 123456 are held exactly by the double
            // in the row, so the cast loses nothing.
            if (f.integer)
                EXPECT_EQ(read.*f.integer, static_cast<int>(row.expected));
            else
                EXPECT_DOUBLE_EQ(read.*f.length, row.expected);
        }
        // Whatever the file held, a scan can turn the lengths into pixels.
        // (432 mm at 600 dpi is 10205 pixels.)
        EXPECT_LE(MMToPixel(read.InputMediumCustomWidth, 600), 10205);
        // The height is held to 297 mm, which is about 7016 pixels at 600 dpi, so the bound for
        // the width covers it with room to spare.
        EXPECT_LE(MMToPixel(read.InputMediumCustomHeight, 600), 10205);
    }

    // The favourite list's settings tree shows the colour mode's own text, not the next label.
    WritePrivateProfileStringA("favorite", "ColorMode", "99", favoritePath.c_str());
    CFavoriteInfo odd;
    // Read replaces position 99 with the default 0 before the tree is built, so the tree has an
    // ordinary position to show.
    odd.Read(favoritePath);
    const std::vector<SettingsTreeRow> tree = BuildSettingsTree(odd, nullptr, false, kUnitMM);
    // Stops the test here if the tree is too short, because the next line reads its second row.
    ASSERT_GT(tree.size(), 1u);
    EXPECT_EQ(tree[1].text, CSourceStrings::Get(2100) + " " + CSourceStrings::Get(2101));
    // A record made in memory with such a position shows no value rather than the next label.
    CFavoriteInfo inMemory;
    // Set directly, so the checks made by Read do not apply and the tree itself has to cope with a
    // position outside the list. 99 lies past the end of the colour modes, and the -1 below lies
    // before the start of the fixed ratios.
    inMemory.Settings.ColorMode = 99;
    inMemory.Settings.Magnification = 1;
    inMemory.Settings.MagnificationFixed = -1;
    const std::vector<SettingsTreeRow> shown = BuildSettingsTree(inMemory, nullptr, false, kUnitMM);
    // The label and its blank remain and only the value is left out, so the row keeps its place in
    // the tree.
    EXPECT_EQ(shown[1].text, CSourceStrings::Get(2100) + " ");
    // Without this flag the loop would pass even if the tree had no row for the fixed ratio.
    bool fixedRowSeen = false;
    for (const SettingsTreeRow& row : shown) {
        // rfind with start 0 can match only at the beginning, so this asks whether the row starts
        // with the label.
        if (row.text.rfind(CSourceStrings::Get(4120) + " : ", 0) == 0) {
            EXPECT_EQ(row.text, CSourceStrings::Get(4120) + " : ");
            fixedRowSeen = true;
        }
    }
    EXPECT_TRUE(fixedRowSeen);
}

// Lists and files number the same choice differently, and these tables translate between the two.
// The positions are stored in favourites and the codes in the settings file, so moving a row or
// changing a code would give existing files another meaning.
TEST(OptionTablesTest, PositionsAndCodes) {
    struct Row {
        const char* why;
        // A reference, so the checks run on the program's own table and not on a copy.
        const OptionTable& table;
        size_t rows;
        int defaultPosition;
        // Samples, not the whole table. They sit mainly at the ends and where the order turns. In
        // the input sizes the positions 1 to 26 run two below their codes, as 1 and 3 or 26 and 28
        // show, while the last position, 27, goes back to code 2.
        std::vector<std::pair<int, int>> positionToCode;
    } rows[] = {
        {"colour mode", ColorModeOptions, 3, 0, {{0, 0}, {1, 1}, {2, 2}}},
        {"resolution", ResolutionOptions, 4, 0, {{0, 0}, {3, 3}}},
        {"input size: automatic, A3 first, A4 portrait, 11x17 last, custom at 27",
         InputMediumSizeOptions,
         28,
         0,
         {{0, 0}, {1, 3}, {3, 5}, {26, 28}, {27, 2}}},
        {"scan face", ScanFaceOptions, 3, 0, {{2, 2}}},
        {"brightness from -3", BrightnessOptions, 7, 3, {{0, -3}, {3, 0}, {6, 3}}},
        {"contrast from +2 down", ContrastOptions, 5, 2, {{0, 2}, {2, 0}, {4, -2}}},
        {"saturation from +2 down", SaturationOptions, 5, 2, {{0, 2}, {4, -2}}},
        {"sharpness from +2 down", SharpnessOptions, 5, 2, {{1, 1}, {3, -1}}},
        {"image mode: text and photo first", ImageModeOptions, 3, 0, {{0, 2}, {1, 0}, {2, 1}}},
        {"background removal", EnableBackgroundOptions, 2, 0, {{1, 1}}},
        {"bleed-through", BleedthroughRemovalOptions, 2, 0, {{1, 1}}},
        {"photographs", PhotographsOptions, 2, 0, {{1, 1}}},
        {"magnification", MagnificationOptions, 4, 0, {{3, 3}}},
        {"fixed ratios: 70 % by default", MagnificationFixedOptions, 7, 1, {{0, 0}, {6, 6}}},
        {"automatic output sizes: A3 to 11x17", MagnificationAutoOptions, 26, 0, {{0, 3}, {25, 28}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.table.count, row.rows);
        EXPECT_EQ(FindDefaultIndex(row.table), row.defaultPosition);
        for (auto [position, code] : row.positionToCode) {
            EXPECT_EQ(ValueOfIndex(position, row.table), code) << "position " << position;
            // The way back has to give the same position, which requires that a code occurs only
            // once in its table.
            EXPECT_EQ(IndexOfValue(code, row.table), position) << "code " << code;
        }
        // The first position past the end gives -1. In tables such as sharpness -1 is also a real
        // code, at position 3, so there the result alone does not tell a missing row from a
        // present one.
        EXPECT_EQ(ValueOfIndex(static_cast<int>(row.rows), row.table), -1);
    }
    EXPECT_EQ(IndexOfValue(1, InputMediumSizeOptions), -1); // code 1 does not occur
    // The automatic output sizes show the standard sizes' texts.
    for (size_t i = 0; i < MagnificationAutoOptions.count; ++i)
        EXPECT_EQ(MagnificationAutoOptions.rows[i].stringId, InputMediumSizeOptions.rows[i + 1].stringId);
}

// Repeats a whole piece, because the fill constructor of std::string repeats a single char and
// these characters take several bytes in UTF-8. Zero times gives an empty string.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The edges of the single-byte ranges of code page 932: ASCII up to DEL, and the half-width
// katakana from U+FF61 to U+FF9F; the characters either side of them take two bytes.
TEST(FavoriteNameTest, CodePage932CountsOneByteForAsciiAndHalfWidthKatakanaOnly) {
    struct Row {
        const char* why;
        char32_t codePoint;
        size_t bytes;
    } rows[] = {
        {"NUL", U'\0', 1},
        {"DEL, the last of ASCII", U'\x7F', 1},
        {"U+0080, the first past ASCII", U'\x80', 2},
        {"U+FF60, just before the half-width katakana", U'\uFF60', 2},
        {"U+FF61, the first half-width katakana", U'\uFF61', 1},
        {"U+FF9F, the last half-width katakana (the semi-voiced mark)", U'\uFF9F', 1},
        {"U+FFA0, just after them", U'\uFFA0', 2},
        {"a kanji", U'\u6F22', 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(DoubleByteCharLength(row.codePoint), row.bytes);
    }
    // Four characters of one byte each give 4, although the UTF-8 text itself has 8 bytes: one for
    // each of the first two characters and three for each katakana.
    EXPECT_EQ(DoubleByteLength("a\x7F\uFF9F\uFF61"), 4u) << "a text counts each character so";
}

// The limit is 27 bytes for a name and 255 for a comment, counted as code page 932 would store
// them. The 27 half-width katakana therefore pass although they are 81 bytes in UTF-8.
TEST(FavoriteNameTest, NameAndCommentRules) {
    struct Row {
        const char* why;
        std::string name;
        // Two separate answers. A name of 28 letters is only too long, "a|b" only has a wrong
        // character, and the empty name fails both checks.
        bool lengthBad, badName;
    } rows[] = {
        {"27 single-byte characters", std::string(27, 'n'), false, false},
        {"28 single-byte characters", std::string(28, 'n'), true, false},
        {"empty", "", true, true},
        // Lengths count as code page 932 takes the text, whatever the ANSI code page.
        {"thirteen full-width characters are 26 bytes there", "あいうえおかきくけこさしす", false, false},
        {"fourteen full-width characters are 28 bytes there", "あいうえおかきくけこさしすせ", true, false},
        {"27 half-width katakana are 27 bytes there", repeat("ｱ", 27), false, false},
        {"28 half-width katakana are 28 bytes there", repeat("ｱ", 28), true, false},
        {"a full-width character and 25 letters are 27 bytes", "日" + std::string(25, 'n'), false, false},
        {"a full-width character and 26 letters are 28 bytes", "日" + std::string(26, 'n'), true, false},
        {"a character outside the code page counts as two bytes", repeat("😀", 14), true, false},
        {"a backslash", "a\\b", false, true},
        {"a vertical bar", "a|b", false, true},
        {"a question mark", "what?", false, true},
        {"a double quote", "say\"", false, true},
        {"only single-byte spaces", "   ", false, true},
        {"only full-width spaces", "\u3000\u3000", false, true},
        {"full-width and single-byte spaces mixed", " \u3000 ", false, true},
        {"a name with a full-width space inside", "a\u3000b", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(IsFavoriteNameLengthBad(row.name), row.lengthBad);
        EXPECT_EQ(IsBadFavoriteName(row.name), row.badName);
    }
    EXPECT_FALSE(IsCommentTooLong(std::string(255, 'c')));
    EXPECT_TRUE(IsCommentTooLong(std::string(256, 'c')));
    // 127 kanji of two bytes and one letter make 255, the last length allowed. With 128 kanji it
    // is 256.
    EXPECT_FALSE(IsCommentTooLong(repeat("漢", 127) + "c"));
    EXPECT_TRUE(IsCommentTooLong(repeat("漢", 128)));
    EXPECT_TRUE(IsReservedFavoriteName("標準"));
    EXPECT_TRUE(IsReservedFavoriteName("<現在の設定>"));
    // Only the complete name is reserved. A longer name that merely begins with it can be used.
    EXPECT_FALSE(IsReservedFavoriteName("標準2"));
    // Both kinds of space are taken off at both ends, in whatever mixture, while the space inside
    // the name stays.
    EXPECT_EQ(TrimWhiteSpace("\u3000 name a \u3000"), "name a");
    EXPECT_EQ(TrimWhiteSpace(" \u3000 "), "");
}

TEST_F(UserFolderTest, DoubleByteNamesInAShiftJisCodePage) {
    // The names below are raw bytes of code page 932, so going on without that code page would
    // test something else. TearDown sets it back.
    ASSERT_TRUE(SdSetAnsiCodePage(932));
    // "表" is 0x95 0x5C and "ソ" 0x83 0x5C: their trail bytes equal "\" but are no characters.
    EXPECT_FALSE(IsBadFavoriteName("\x95\x5C\x83\x5C"));
    // After the double-byte character, whose second byte is 0x5C, stands a real backslash with the
    // same value. Only a walk by whole characters can tell the two apart.
    EXPECT_TRUE(IsBadFavoriteName("\x95\x5C\\"));
    // Thirteen double-byte characters are 26 bytes and pass; fourteen are 28 and do not.
    std::string thirteen, fourteen;
    for (int i = 0; i < 13; ++i)
        thirteen += "\x82\xA0"; // "あ"
    fourteen = thirteen + "\x82\xA0";
    EXPECT_FALSE(IsFavoriteNameLengthBad(thirteen));
    EXPECT_TRUE(IsFavoriteNameLengthBad(fourteen));
    // The full-width space of this code page is 0x81 0x40.
    EXPECT_TRUE(IsAllWhiteSpace("\x81\x40 \x81\x40"));
    // The space is removed as a pair of bytes at both ends, and the name between them keeps its
    // trail byte 0x5C.
    EXPECT_EQ(TrimWhiteSpace("\x81\x40\x95\x5C\x81\x40"), "\x95\x5C");
}

TEST_F(UserFolderTest, FavoriteFilesAreWrittenReadAndNamed) {
    CFavoriteInfo letter;
    letter.SetNameComment("Letter", "for the US office");
    // A favourite stores list positions, so custom is 27 here where the settings file would hold
    // code 2.
    letter.Settings.InputMediumSize = 27; // custom, as a list position
    letter.Settings.InputMediumCustomWidth = 215.9;
    letter.Settings.InputMediumCustomHeight = 279.4;
    letter.Settings.Brightness = 3;          // "normal" is position 3
    letter.Settings.MagnificationZoom = 150; // within the spin, as the page hands it in
    // With neither a file name nor a folder, the record goes to the favourites folder under its
    // own name with .sfj added. The test has not made that folder itself.
    ASSERT_TRUE(letter.Write(nullptr, nullptr));
    const fs::path file = folder_ / "favorite/Letter.sfj";
    ASSERT_TRUE(fs::exists(file));
    const std::string text = readSettingsFile(file);
    // Cutting the text at PaperPlace shows that the name and comment come first and that the
    // settings follow directly after them.
    EXPECT_EQ(text.substr(0, text.find("PaperPlace")),
              "[favorite]\nName=Letter\nComment=for the US office\n");
    EXPECT_NE(text.find("InputMediumSize=27\nInputMediumCustomWidth=215.9\nInputMediumCustomHeight=279.4\n"),
              std::string::npos);
    EXPECT_NE(text.find("Brightness=3\n"), std::string::npos);

    CFavoriteInfo back;
    back.Read(file.string());
    EXPECT_EQ(back.GetName(), "Letter");
    EXPECT_EQ(back.GetComment(), "for the US office");
    // Equality of the whole structure shows that no setting was changed on the way, since the
    // values set above are inside the limits applied by Read.
    EXPECT_EQ(back.Settings, letter.Settings);
    EXPECT_EQ(back.GetPath(), file.string());

    // An export names the record after the file; a name given without the extension gets it.
    const fs::path exportDir = root_ / "exported";
    fs::create_directories(exportDir);
    CFavoriteInfo copy;
    // Takes over the settings without name and comment. The exported file shows this, because its
    // comment is empty although the source record has one.
    copy.CopySettings(letter);
    ASSERT_TRUE(copy.Write("abc.sfj", exportDir.c_str()));
    EXPECT_EQ(copy.GetName(), "abc");
    EXPECT_NE(readSettingsFile(exportDir / "abc.sfj").find("Name=abc\nComment=\n"), std::string::npos);
    // The same record is written a second time under another name, without the extension, so Write
    // has to add .sfj.
    ASSERT_TRUE(copy.Write("plain", exportDir.c_str()));
    EXPECT_TRUE(fs::exists(exportDir / "plain.sfj"));

    // A file without keys reads each setting's default, as the standard settings hold it (density
    // "ふつう" is position 3, not the list's first entry "うすく(-3)").
    std::ofstream(folder_ / "favorite/empty.sfj") << "[favorite]\n";
    CFavoriteInfo empty;
    // The stream above was a temporary and closed at the end of its statement, so its text is in
    // the file before Read opens it.
    empty.Read((folder_ / "favorite/empty.sfj").string());
    // A missing Name key leaves the name empty. It is not taken from the file name, as an export
    // would do it.
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_DOUBLE_EQ(empty.Settings.InputMediumCustomWidth, 100.0);
    EXPECT_DOUBLE_EQ(empty.Settings.EdgeErase, 2.0);
    EXPECT_EQ(empty.Settings.Brightness, 3);
    // Pointers to members let one check run over three fields that share the same scale. Position
    // 2 stands for code 0 in their tables, so a missing key must not read as position 0, which
    // would be +2.
    for (int ScanSettings::*field :
         {&ScanSettings::Contrast, &ScanSettings::Saturation, &ScanSettings::Sharpness})
        EXPECT_EQ(empty.Settings.*field, 2) << "±0, the middle of five";
    EXPECT_EQ(empty.Settings.MagnificationZoom, 100);
    // A record without a name and no file name writes nothing.
    CFavoriteInfo nameless;
    // With no name in the record and none given, there is nothing to name the file after, so Write
    // reports failure.
    EXPECT_FALSE(nameless.Write(nullptr, nullptr));
}

} // namespace
