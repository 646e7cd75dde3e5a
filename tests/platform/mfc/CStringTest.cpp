/*
 * Checks CString by comparing its results with literal text, positions and counts. Each test
 * builds its own strings, and the editing test carries one string through a chain of changes, so a
 * step there depends on the result of the one before.
 */
#include "platform/mfc/CString.h"

#include <gtest/gtest.h>

namespace {

TEST(CStringTest, CutsAndSearchesByByteWithClampedBounds) {
    const CString s("scan-desk");
    struct Case {
        const char* why;
        CString got;
        const char* expected;
    } cases[] = {
        {"Mid from a position", s.Mid(5), "desk"},
        {"Mid with a count past the end is cut", s.Mid(5, 100), "desk"},
        {"Mid from a negative position starts at 0", s.Mid(-3, 4), "scan"},
        {"Left longer than the text", s.Left(50), "scan-desk"},
        {"Right of 0 is empty", s.Right(0), ""},
        {"Right of 4", s.Right(4), "desk"},
        {"SpanIncluding stops at the first foreign byte", s.SpanIncluding("acns"), "scan"},
        {"SpanExcluding stops at the delimiter", s.SpanExcluding("-"), "scan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_STREQ(c.got, c.expected);
    }
    EXPECT_EQ(s.Find('-'), 4);
    EXPECT_EQ(s.Find("desk"), 5);
    // The search begins at byte 1 and so passes over the 's' at 0; the next one is at 7.
    EXPECT_EQ(s.Find('s', 1), 7);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Find('s', 99), -1);
    EXPECT_EQ(s.ReverseFind('s'), 7);
    // The earliest match in the text wins, not the first byte of the set: 'd' is at 5 and 'k' at
    // 8.
    EXPECT_EQ(s.FindOneOf("kd"), 5);
    EXPECT_EQ(s.GetAt(99), '\0');
}

TEST(CStringTest, EditsInPlace) {
    CString s("  a,b,,c  ");
    s.Trim();
    EXPECT_STREQ(s, "a,b,,c");
    EXPECT_EQ(s.Replace(",,", ","), 1);
    EXPECT_STREQ(s, "a,b,c");
    EXPECT_EQ(s.Replace(',', ';'), 2);
    EXPECT_EQ(s.Remove(';'), 2);
    EXPECT_STREQ(s, "abc");
    // "abc" becomes "aXYbc", and deleting one byte at 0 leaves "XYbc".
    s.Insert(1, "XY");
    s.Delete(0);
    EXPECT_STREQ(s, "XYbc");
    EXPECT_STREQ(s.MakeLower(), "xybc");
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);

    // Tokenize moves pos along between calls. Leading and doubled delimiters yield no empty
    // tokens, so an empty result means the end, and pos is then -1.
    int pos = 0;
    CString list(";one;;two");
    EXPECT_STREQ(list.Tokenize(";", pos), "one");
    EXPECT_STREQ(list.Tokenize(";", pos), "two");
    EXPECT_STREQ(list.Tokenize(";", pos), "");
    EXPECT_EQ(pos, -1);
}

TEST(CStringTest, BufferAndFormat) {
    CString s;
    char* p = s.GetBuffer(16);
    // The size of 17 is the 16 characters asked for plus the terminating zero.
    std::snprintf(p, 17, "%s", "written");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 7);
    EXPECT_STREQ(s, "written");

    s.Format("%.1f / %d / %s", 97.0, -3, "x");
    EXPECT_STREQ(s, "97.0 / -3 / x");
    s.AppendFormat("%05d", 42);
    EXPECT_STREQ(s, "97.0 / -3 / x00042");
    // A long result is not cut at some internal buffer size.
    CString big;
    big.Format("%3000d", 1);
    EXPECT_EQ(big.GetLength(), 3000);
    EXPECT_EQ(CString('-', 3) + "x" + CString("y"), CString("---xy"));
}

TEST(CStringTest, LoadStringMissingIsEmptyAndFalse) {
    CString s("keep?");
    EXPECT_FALSE(s.LoadString(65000));
    EXPECT_TRUE(s.IsEmpty());
}

} // namespace
