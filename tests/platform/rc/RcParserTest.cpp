#include "platform/rc/RcParser.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rc/RcError.h"

namespace sdrc {
namespace {

TEST(RcParser, ReadsStringsVersionFilesAndExports) {
    const char* script = R"(#define IDS_TITLE 10
#define IDB_LOGO 131
LANGUAGE 0x11, 1
/* block
   comment */
STRINGTABLE
BEGIN
    IDS_TITLE       "Scandesk"
    11,             "say ""hi""\tnow\n"
    12              "joined " "text"
    13              "日本語"
END
1 VERSIONINFO
 FILEVERSION 1,2,3,4
 PRODUCTVERSION 5,6
 FILEFLAGSMASK 0x3fL
 FILEFLAGS 0x1 | 0x2
 FILEOS 0x40004L
 FILETYPE 0x2L
 FILESUBTYPE 0x0L
{
  BLOCK "StringFileInfo"
  {
    BLOCK "041104b0"
    {
      VALUE "FileVersion", "1.2.3.4"
    }
  }
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x411, 1200, 0x10000L
  END
}
IDB_LOGO PNG "art/logo.png"
SPLASH BITMAP "splash.bmp"
EXPORTS
BEGIN
  DSM_Entry @1
  Other @ 7
END
)";
    RcScript s = RcParser::parse(script);
    ASSERT_EQ(s.strings.size(), 4u);
    EXPECT_EQ(s.strings.at(10), "Scandesk");
    EXPECT_EQ(s.strings.at(11), "say \"hi\"\tnow\n");
    EXPECT_EQ(s.strings.at(12), "joined text");
    EXPECT_EQ(s.strings.at(13), "日本語");
    EXPECT_EQ(s.stringLines.at(13), 11);

    ASSERT_EQ(s.versions.size(), 1u);
    const VersionResource& v = s.versions[0];
    EXPECT_EQ(v.id, 1);
    EXPECT_EQ(v.fileVersionMS, 0x00010002u);
    EXPECT_EQ(v.fileVersionLS, 0x00030004u);
    EXPECT_EQ(v.productVersionMS, 0x00050006u);
    EXPECT_EQ(v.productVersionLS, 0u);
    EXPECT_EQ(v.fileFlagsMask, 0x3fu);
    EXPECT_EQ(v.fileFlags, 3u);
    EXPECT_EQ(v.fileOS, 0x40004u);
    EXPECT_EQ(v.fileType, 2u);
    ASSERT_EQ(v.blocks.size(), 2u);
    ASSERT_EQ(v.blocks[0].children.size(), 1u);
    const VersionNode& value = v.blocks[0].children[0].children.at(0);
    EXPECT_TRUE(value.isText);
    EXPECT_EQ(value.key, "FileVersion");
    EXPECT_EQ(value.text, "1.2.3.4");
    const VersionNode& translation = v.blocks[1].children.at(0);
    EXPECT_FALSE(translation.isText);
    // Two 16-bit words, then one 32-bit word (L suffix), little-endian.
    EXPECT_EQ(translation.binary, (std::vector<uint8_t>{0x11, 0x04, 0xb0, 0x04, 0x00, 0x00, 0x01, 0x00}));

    ASSERT_EQ(s.files.size(), 2u);
    EXPECT_EQ(s.files[0].typeId, 0);
    EXPECT_EQ(s.files[0].typeName, "PNG");
    EXPECT_EQ(s.files[0].id, 131);
    EXPECT_EQ(s.files[0].path, "art/logo.png");
    EXPECT_EQ(s.files[1].typeId, 2); // BITMAP is a numbered type
    EXPECT_EQ(s.files[1].name, "SPLASH");
    EXPECT_EQ(s.files[1].id, 0);

    EXPECT_EQ(s.ordinals, (std::map<uint16_t, std::string>{{1, "DSM_Entry"}, {7, "Other"}}));
}

TEST(RcParser, TakesIdsFromIncludedHeaders) {
    const std::string header = R"(#pragma once
// Ids shared by the program's code and its resource script.
#ifndef RESOURCE_H
#define RESOURCE_H
#define IDS_TITLE 10
#define IDS_ALIAS IDS_TITLE
#define IDD_MAIN    0x83  // a trailing comment
#define VERSION_TEXT "1.0"
#define IDC_SUM (1 + 2)
#endif
)";
    std::vector<std::string> asked;
    auto reader = [&](const std::string& name, int) {
        asked.push_back(name);
        return header;
    };
    RcScript s = RcParser::parse(
        "#include \"resource.h\"\nSTRINGTABLE BEGIN IDS_ALIAS \"t\" IDD_MAIN \"m\" END\n", reader);
    EXPECT_EQ(asked, std::vector<std::string>{"resource.h"});
    // IDS_ALIAS is IDS_TITLE, 10; hexadecimal values and trailing comments are read.
    EXPECT_EQ(s.strings, (std::map<uint16_t, std::string>{{10, "t"}, {131, "m"}}));
    try {
        RcParser::parse("#include \"resource.h\"\n#define IDS_TITLE 11\n", reader);
        ADD_FAILURE() << "accepted a clash with the header";
    } catch (const RcError& e) {
        EXPECT_EQ(e.line(), 2);
    }
    // Names the header leaves out (non-numeric values) stay unknown.
    EXPECT_THROW(RcParser::parse("#include \"resource.h\"\nSTRINGTABLE BEGIN IDC_SUM \"x\" END", reader),
                 RcError);
}

TEST(RcParser, RejectsMalformedScriptsNamingTheLine) {
    struct Case {
        const char* reason;
        const char* script;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"string runs to the line end", "STRINGTABLE\nBEGIN\n 1 \"open\nEND\n", 3, "string is not closed"},
        {"string runs to the end", "STRINGTABLE BEGIN 1 \"open", 1, "string is not closed"},
        {"same string id twice", "STRINGTABLE\nBEGIN\n 5 \"a\"\n 5 \"b\"\nEND\n", 4,
         "already defined on line 3"},
        {"string id 0", "STRINGTABLE BEGIN 0 \"a\" END", 1, "must be 1 to 65535"},
        {"string id beyond 16 bits", "STRINGTABLE BEGIN 65536 \"a\" END", 1, "must be 1 to 65535"},
        {"number beyond 32 bits", "STRINGTABLE BEGIN 4294967296 \"a\" END", 1, "does not fit 32 bits"},
        {"table without END", "STRINGTABLE\nBEGIN\n 1 \"a\"\n", 4, "not closed by END"},
        {"text without quotes", "STRINGTABLE BEGIN 1 a END", 1, "expected a string in quotes"},
        {"unknown escape", "STRINGTABLE BEGIN 1 \"a\\q\" END", 1, "unknown escape"},
        {"comment never closed", "\n/* open", 2, "comment is not closed"},
        {"other preprocessor lines", "#pragma once", 1, "expected #define or #include"},
        {"#include without a reader", "\n#include \"resource.h\"", 2, "cannot be read here"},
        {"'#' inside a line", "STRINGTABLE #define", 1, "'#' must start a line"},
        {"unknown version field", "1 VERSIONINFO\n FILEDATE 3\nBEGIN END", 2,
         "unknown VERSIONINFO field 'FILEDATE'"},
        {"version part beyond 16 bits", "1 VERSIONINFO FILEVERSION 1,70000 BEGIN END", 1, "exceeds 65535"},
        {"word value beyond 16 bits", "1 VERSIONINFO BEGIN BLOCK \"V\" BEGIN VALUE \"T\", 70000 END END", 1,
         "does not fit 16 bits"},
        {"neither BLOCK nor VALUE", "1 VERSIONINFO\nBEGIN\n ITEM \"x\"\nEND", 3, "expected BLOCK or VALUE"},
        {"block never closed", "1 VERSIONINFO BEGIN BLOCK \"S\" BEGIN\n", 2, "BLOCK \"S\" is not closed"},
        {"two version resources with one id", "1 VERSIONINFO BEGIN END\n1 VERSIONINFO BEGIN END", 2,
         "already defined"},
        {"named version resource", "VI VERSIONINFO BEGIN END", 1, "VERSIONINFO needs a number"},
        {"file resource without file", "3 PNG\n", 2, "expected a file name in quotes"},
        {"file resource with empty name", "3 PNG \"\"", 1, "file name is empty"},
        {"statement missing its type", "42", 1, "expected a resource type"},
        {"ordinal given twice", "EXPORTS BEGIN\n A @1\n B @1\nEND", 3, "already given to A"},
        {"export without ordinal", "EXPORTS BEGIN A END", 1, "expected '@'"},
        {"redefinition with another value", "#define A 1\n#define A 2\n", 2, "already defined as 1"},
        {"stray character", "STRINGTABLE BEGIN 1 \"a\" ; END", 1, "unexpected character ';'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            RcParser::parse(c.script);
            ADD_FAILURE() << "accepted";
        } catch (const RcError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace sdrc
