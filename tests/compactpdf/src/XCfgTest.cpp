/*
 * Checks the XML reader, the typed parameter lookups built on it and service start-up from a
 * parameter file. Text goes through a temporary FILE into an element tree, and the lookups then
 * read numbers and byte tables from that tree. Failures leave through an error exit, which Guarded
 * turns into false, while their texts collect in the Messages objects or, for the service tests,
 * in two global lists. Tree, strings and arrays belong to the context, so each test destroys its
 * context last, and several compare its live count to find blocks left behind.
 */
#include "compactpdf/src/XCfg.h"
#include "compactpdf/src/XML.h"
#include "compactpdf/src/VKMMRC.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

using nlaytest::Guarded;
using nlaytest::Messages;
using nlaytest::NewContext;
using nlaytest::TextFile;

namespace {

// Builds start tags with no end tags. With 1000 levels the reader has to stop at its depth limit
// before it reaches the end of the text, otherwise the row would see Unexpected EOF instead.
std::string Nested(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += "<e>";
    return s;
}

// Parses text under a recovery point; null when the error exit was taken.
XMLElement* ParseText(SState* ctx, const std::string& text) {
    FILE* f = TextFile(text);
    XMLElement* root = nullptr;
    // The error exit returns here rather than to the caller, so the file is closed on both paths.
    // root is assigned only when the parse completes.
    const bool ok = Guarded(ctx, [&] { root = XML_Parse(ctx, f); });
    std::fclose(f);
    return ok ? root : nullptr;
}

// A file that can't be opened gives an empty string, not an error, so the failure shows up later
// in the test that uses the text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(XMLTest, MalformedInputEndsWithTheSpecificError) {
    struct Row {
        const char* why;
        std::string text;
        const char* error;
        int line;
    } rows[] = {
        {"empty file", "", "XMLTStm_Next: Unexpected EOF", 1},
        {"no opening bracket", "NLAY>", "  XML_Parse: Expecting:<", 1},
        {"no root name", "<>", "  XML_Parse: Expecting name", 1},
        {"attribute without =", "<a b>", "  XML_ParseAttributes: Expecting:=", 1},
        {"attribute without value", "<a b=>", "  XML_ParseAttributes: Expecting value", 1},
        {"< inside a start tag", "<a <b>", "  XML_ParseAttributes: Unexpected:<", 1},
        {"slash not followed by >", "<a / x>", "  XML_ParseAttributes: Expecting:>", 1},
        {"end tag of another element", "<a>\n<b>1</b>\n<c>2</a>", "  XML_ParseElement: Wrong Name", 3},
        {"end tag without >", "<a></a x>", "  XML_ParseElement: Expecting:>", 1},
        {"truncated after start tag", "<a>", "XMLTStm_Next: Unexpected EOF", 1},
        {"truncated inside a child", "<a>\n<b>1</b", "XMLTStm_Next: Unexpected EOF", 2},
        {"unterminated quoted value", "<a v=\"open>", "XMLTStm_Next: Unexpected EOF", 1},
        {"truncated end tag", "<a><b>1</", "XMLTStm_Next: Unexpected EOF", 1},
        {"child name missing", "<a><=x></a>", "  XML_ParseElement: Expecting name", 1},
        {"nesting deeper than the reader follows", Nested(1000), "  XML_ParseElement: Nesting too deep", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Messages errors, infos;
        SState* ctx = NewContext(errors, infos);
        EXPECT_EQ(ParseText(ctx, r.text), nullptr);
        // The message must stand between two spaces on each side. Rows whose text already starts
        // with two spaces therefore need four in front of the name.
        EXPECT_TRUE(errors.Contains(std::string("  ") + r.error + "  ")) << errors.All();
        EXPECT_TRUE(errors.Contains("  XML_ParseError in line: " + std::to_string(r.line) + "\n"))
            << errors.All();
        // The comparison stops before the source line number, so moving code inside the reader
        // doesn't break the rows.
        EXPECT_TRUE(errors.Contains("  ERROR File:.\\src\\XML.cpp Line:")) << errors.All();
        SState_Destroy(ctx); // frees the partial tree; LeakSanitizer checks it
    }
}

TEST(XMLTest, SubsetFeatures) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    // The root tag covers a quoted, an unquoted and an empty value. The unclosed < after </Root>
    // would raise Unexpected EOF if the reader went past the end of the root element.
    XMLElement* root = ParseText(ctx, "<Root v=\"x > y\tz\" w=plain e=\"\">\n"
                                      "  first text <Empty/> middle\n"
                                      "  <List><V>1</V><V>2</V></List>\n"
                                      "  last text  \n"
                                      "  <Deep><Inner><Leaf>  42  </Leaf></Inner></Deep>\n"
                                      "</Root> trailing text is not read <");
    ASSERT_NE(root, nullptr) << errors.All();
    EXPECT_STREQ(XML_GetAttribute(root, "v"), "x > y\tz"); // quoted: > and white space kept
    EXPECT_STREQ(XML_GetAttribute(root, "w"), "plain");
    EXPECT_STREQ(XML_GetAttribute(root, "e"), "");
    // The runs are "first text", "middle", "last text" and blanks. The blank run after </Deep>
    // must not replace the text before it, and the kept run loses its outer white space.
    EXPECT_STREQ(root->content, "last text"); // only the last non-blank run
    XMLElement* empty = XML_FindElement(root, "Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content, nullptr);
    EXPECT_EQ(empty->child, nullptr);
    XMLElement* list = XML_FindElement(root, "List");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->child, nullptr);
    ASSERT_NE(list->child->next, nullptr);
    EXPECT_STREQ(list->child->content, "1");
    EXPECT_STREQ(list->child->next->content, "2");
    EXPECT_STREQ(XML_GetChildContent(root, "Deep/Inner/Leaf"), "42");
    EXPECT_EQ(XML_FindElement(root, "Deep/inner"), nullptr); // case-sensitive

    XMLElement* leaf = XML_FindElement(root, "Deep/Inner/Leaf");
    // The path is relative to the second argument, whose own name is left out. The string is the
    // caller's to release through the context; otherwise the live count below would be too high.
    char* path = XML_PathNameFrom(leaf, root);
    EXPECT_STREQ(path, "Deep/Inner/Leaf");
    SState_Free(ctx, path);
    // List does not lie below Leaf, so the result is null with an info text and there is nothing
    // to free.
    EXPECT_EQ(XML_PathNameFrom(list, leaf), nullptr);
    EXPECT_TRUE(infos.Contains("XML_PathNameFrom: List NOT IN Leaf\n"));

    // The last part of the path is the attribute, the parts before it are elements. New and Sub
    // don't exist yet and are created on the way.
    XML_SetAttribute(root, "New/Sub/a", "1");
    XML_SetAttribute(root, "New/Sub/a", "2");
    EXPECT_STREQ(XML_GetAttribute(XML_FindElement(root, "New/Sub"), "a"), "2");
    // A null value removes the attribute, so reading it gives null; an attribute set to empty
    // text, like e above, reads as "".
    XML_SetAttribute(root, "New/Sub/a", nullptr);
    EXPECT_EQ(XML_GetAttribute(XML_FindElement(root, "New/Sub"), "a"), nullptr);
    // Adds another V even though List already has two, so the count is 2 + 1 = 3.
    XML_AddElement(root, "List/V");
    int count = 0;
    for (XMLElement* c = list->child; c != nullptr; c = c->next)
        ++count;
    EXPECT_EQ(count, 3);

    XML_FreeElement(root);
    // Must come after the tree is freed and before the context is destroyed: a count above 1 means
    // that an element, a string or the path was not given back.
    EXPECT_EQ(ctx->live, 1);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty()) << errors.All();
}

TEST(XMLTest, EnsureChildRefusesNullName) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    XMLElement* root = ParseText(ctx, "<a/>");
    ASSERT_NE(root, nullptr);
    // The refusal takes the error exit but leaves the tree intact, so it can still be freed
    // normally.
    EXPECT_FALSE(Guarded(ctx, [&] { XML_EnsureElementChild(root, nullptr); }));
    EXPECT_TRUE(errors.Contains("  XML_EnsureElementChild: Can't Handle NULL name\n"));
    XML_FreeElement(root);
    SState_Destroy(ctx);
}

constexpr const char* kConfig =
    "<Root><NLAY>\n"
    " <MinArea><I>12abc</I></MinArea>\n"
    " <Neg><I>-5</I></Neg>\n"
    " <Huge><I>99999999999999</I></Huge>\n"
    " <Fac><D>0.25</D></Fac>\n"
    " <NoValue><I></I></NoValue>\n"
    " <A><B><I>7</I></B></A>\n"
    " <Arr CfgSiz=\"3\" CfgMin=\"0\" CfgMax=\"255\"><x>1</x><y>300</y><z>3</z><w>4</w><v>5</v></Arr>\n"
    " <Short CfgSiz=\"4\" CfgMin=\"0\" CfgMax=\"255\"><v>9</v></Short>\n"
    " <Max256 CfgSiz=\"3\" CfgMin=\"0\" CfgMax=\"256\"><v>1</v></Max256>\n"
    " <NoMin CfgSiz=\"3\" CfgMax=\"255\"><v>1</v></NoMin>\n"
    " <HugeSize CfgSiz=\"2000000000\" CfgMin=\"0\" CfgMax=\"255\"><v>1</v></HugeSize>\n"
    "</NLAY></Root>";

TEST(XCfgTest, ScalarValues) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    XMLElement* root = ParseText(ctx, kConfig);
    ASSERT_NE(root, nullptr) << errors.All();
    XMLElement* nlay = XML_FindElement(root, "NLAY");
    struct Row {
        const char* why;
        const char* key;
        int expected;
    } rows[] = {
        {"conversion stops at the first non-digit", "MinArea", 12},
        {"negative value", "Neg", -5},
        {"value beyond 32 bits saturates", "Huge", INT_MAX},
        {"underscore separates levels", "A_B", 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // No row expects 0, so a lookup that leaves the value unset fails as well.
        int value = 0;
        EXPECT_TRUE(Guarded(ctx, [&] { value = XCfg_GetInt(nlay, r.key); }));
        EXPECT_EQ(value, r.expected);
    }
    double fac = 0;
    EXPECT_TRUE(Guarded(ctx, [&] { fac = XCfg_GetDbl(nlay, "Fac"); }));
    EXPECT_DOUBLE_EQ(fac, 0.25);

    // A scalar that can't be read is an error, not a default. The letter after NO CONTENT is the
    // type child that was looked for: MinArea holds only an I, so asking for a double finds no D
    // and the integer is not converted.
    struct Missing {
        const char* why;
        const char* key;
        bool dbl;
        const char* message;
    } missing[] = {
        {"no element", "Absent", false, "  XCfg_GetInt: NO CONTENT I in Root_NLAY.Absent\n"},
        {"element without content", "NoValue", false, "  XCfg_GetInt: NO CONTENT I in Root_NLAY.NoValue\n"},
        {"integer where a double is asked", "MinArea", true,
         "  XCfg_GetInt: NO CONTENT D in Root_NLAY.MinArea\n"},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.why);
        // Cleared for each row so that an earlier row's message can't satisfy this one. infos is
        // left alone, because the check after the loop needs the text from the first row.
        errors.texts.clear();
        EXPECT_FALSE(Guarded(ctx, [&] {
            if (m.dbl)
                XCfg_GetDbl(nlay, m.key);
            else
                XCfg_GetInt(nlay, m.key);
        }));
        EXPECT_TRUE(errors.Contains(m.message)) << errors.All();
    }
    EXPECT_TRUE(infos.Contains("  Info: Absent not found in Root_NLAY\n"));
    XML_FreeElement(root);
    SState_Destroy(ctx);
}

TEST(XCfgTest, ByteArrays) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    XMLElement* root = ParseText(ctx, kConfig);
    ASSERT_NE(root, nullptr);
    XMLElement* nlay = XML_FindElement(root, "NLAY");

    // Starts at a value no call should leave, which shows that the size is really written.
    int size = -1;
    unsigned char* arr = nullptr;
    ASSERT_TRUE(Guarded(ctx, [&] { arr = XCfg_GetUChAry(nlay, "Arr", &size); }));
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(size, 3); // children beyond CfgSiz are ignored
    EXPECT_EQ(arr[0], 1);
    // 300 is 256 + 44, so 44 is stored. The value exceeds the element's CfgMax of 255 and is still
    // accepted: CfgMax does not reject single values.
    EXPECT_EQ(arr[1], 300 & 0xFF); // truncated to 8 bits
    EXPECT_EQ(arr[2], 3);

    unsigned char* shortArr = nullptr;
    ASSERT_TRUE(Guarded(ctx, [&] { shortArr = XCfg_GetUChAry(nlay, "Short", &size); }));
    EXPECT_EQ(size, 4);
    EXPECT_EQ(shortArr[0], 9);
    EXPECT_EQ(shortArr[3], 0); // zeroed beyond the children

    // Unlike a scalar, an absent array is no error: the call returns normally with null and size
    // 0, so callers have to test for it.
    ASSERT_TRUE(Guarded(ctx, [&] { arr = XCfg_GetUChAry(nlay, "Absent", &size); }));
    EXPECT_EQ(arr, nullptr);
    EXPECT_EQ(size, 0);

    struct Row {
        const char* why;
        const char* key;
    } bad[] = {
        {"CfgMax above 255", "Max256"},
        {"CfgMin missing (default -1)", "NoMin"},
        {"size beyond any table, refused before allocating", "HugeSize"},
    };
    for (const Row& r : bad) {
        SCOPED_TRACE(r.why);
        errors.texts.clear();
        // Taken before the call, so the comparison below shows that a refused table leaves no
        // block behind in the context.
        const int live = ctx->live;
        EXPECT_FALSE(Guarded(ctx, [&] { XCfg_GetUChAry(nlay, r.key, &size); }));
        EXPECT_TRUE(errors.Contains(std::string("  XCfg_GetUChAry: ") + r.key + ": Data out of range\n"))
            << errors.All();
        EXPECT_EQ(ctx->live, live);
    }
    XML_FreeElement(root);
    SState_Destroy(ctx); // frees the arrays
}

// The service reports through plain functions that receive only the text, so the texts are
// gathered in globals: errors through Text1, infos through Text2.
std::vector<std::string> g_texts1;
std::vector<std::string> g_texts2;
void Text1(const char* t) {
    g_texts1.emplace_back(t);
}
void Text2(const char* t) {
    g_texts2.emplace_back(t);
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

// Empties both lists first, so they hold texts from this call onwards, including those sent later
// by ServiceEnd. The file remains the caller's and is closed after the call, whatever the result.
int Init(const std::string& text, SState** out) {
    g_texts1.clear();
    g_texts2.clear();
    FILE* f = TextFile(text);
    const int r = VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     Text1, Text2, 0, f, out);
    std::fclose(f);
    return r;
}

TEST(XCfgTest, ServiceInitLoadsTheDefaultParameterFile) {
    SState* ctx = nullptr;
    ASSERT_EQ(Init(ReadFile(std::string(NLAY_RESOURCE_DIR) + "/nlay300.cfg"), &ctx), 1);
    ASSERT_NE(ctx, nullptr);
    const NLayParams& p = ctx->params;
    EXPECT_EQ(p.LumFilter, 3);
    EXPECT_EQ(p.NonLinSrcTrcSize, 256);
    EXPECT_EQ(p.T2BTECTabSize, 256);
    EXPECT_EQ(p.NonLinSrcTrc[200], 200);
    EXPECT_DOUBLE_EQ(p.NbrDistFac, 2.0);
    // The percentage is carried over to a scale of 256: a limit of 50 would be stored as 128.
    EXPECT_EQ(p.ClusterMarkedPctLimScaled, p.ClusterMarkedPctLim * 256 / 100);
    EXPECT_GE(p.JPQuality, 1);
    EXPECT_LE(p.JPQuality, 100);
    EXPECT_EQ(VKMMRC_ServiceEnd(&ctx), 1);
    EXPECT_EQ(ctx, nullptr);
    // Searched after ServiceEnd, so that texts sent during shutdown are covered too.
    EXPECT_FALSE(AnyContains(g_texts1, "residue"));
}

// A well-formed file without NLAY returns 0 but still hands out a context, which the caller must
// end. The result alone therefore doesn't tell whether a context exists; the pointer does.
TEST(XCfgTest, ServiceInitWithoutNlayKeepsAUsableContext) {
    SState* ctx = nullptr;
    EXPECT_EQ(Init("<Root><Other/></Root>", &ctx), 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(AnyContains(g_texts2, "  Info: NLAY not found in Root\n"));
    VKMImage* image = nullptr;
    EXPECT_EQ(VKMMRC_CreateImage(ctx, "x", 4, 4, 300, 300, &image), 1);
    VKMMRC_FreeImage(ctx, &image, 0);
    EXPECT_EQ(VKMMRC_ServiceEnd(&ctx), 1);
    EXPECT_FALSE(AnyContains(g_texts1, "residue"));
}

TEST(XCfgTest, ServiceInitFailuresDestroyTheContext) {
    const std::string good = ReadFile(std::string(NLAY_RESOURCE_DIR) + "/nlay300.cfg");
    std::string noJpq = good;
    // Both tags are renamed so that the text stays well-formed and only the lookup of JPQuality
    // fails; renaming one would give Wrong Name instead. The file must contain both tags, since
    // replace throws when find has no match.
    noJpq.replace(noJpq.find("<JPQuality>"), std::string("<JPQuality>").size(), "<JPQualityX>");
    noJpq.replace(noJpq.find("</JPQuality>"), std::string("</JPQuality>").size(), "</JPQualityX>");
    struct Row {
        const char* why;
        std::string text;
        const char* message;
    } rows[] = {
        {"syntax error", "<Root><NLAY></Root>", "  XML_ParseElement: Wrong Name"},
        {"file cut in the middle", good.substr(0, good.size() / 2), "XMLTStm_Next: Unexpected EOF"},
        {"missing scalar parameter", noJpq,
         "  XCfg_GetInt: NO CONTENT I in SegmentationParameters_NLAY.JPQuality\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Starts as a non-null pointer that is never dereferenced; starting from null would hide
        // an Init that forgets to write it.
        SState* ctx = reinterpret_cast<SState*>(&g_texts1); // overwritten with null
        EXPECT_EQ(Init(r.text, &ctx), 0);
        EXPECT_EQ(ctx, nullptr);
        EXPECT_TRUE(AnyContains(g_texts1, r.message));
        EXPECT_TRUE(AnyContains(g_texts1, "  ERROR File:"));
    }
}

} // namespace
