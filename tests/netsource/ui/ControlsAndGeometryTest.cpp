// The length and restricted edits, the preview's zoom and frame, the rulers' steps and the size
// texts of the dialog and the progress dialog.

#include <gtest/gtest.h>

#include <string>

#include "netsource/ui/CDoubleByteLimitEdit.h"
#include "netsource/ui/CLengthEdit.h"
#include "netsource/ui/CMainDlg.h"
#include "netsource/ui/CPreScanDlg.h"
#include "netsource/ui/CPreview.h"
#include "netsource/ui/CRestrictedEdit.h"
#include "netsource/ui/CScale.h"
#include "platform/mfc/CDialog.h"
#include "platform/ui/ScriptedUser.h"

using sdui::ScriptedUser;

namespace {

TEST(LengthEditTest, RoundingAndPrintingByUnit) {
    struct Row {
        const char* why;
        double value;
        int unit;
        double rounded;
        std::string printed;
    } rows[] = {
        {"mm to a tenth", 12.34, kUnitMM, 12.3, "12.3"},
        {"mm half a tenth rounds up", 12.35001, kUnitMM, 12.4, "12.4"},
        {"inch to a hundredth, printed with three decimals", 3.9375, kUnitInch, 3.94, "3.940"},
        {"pt to a tenth", 283.46, kUnitPoint, 283.5, "283.5"},
        {"Q to a tenth", 399.96, kUnitQ, 400.0, "400.0"},
        {"pixels to a whole number", 17.5, kUnitPixel, 18, "18"},
        {"an unknown unit as pixels", 2.4, 9, 2, "2"},
        {"zero", 0, kUnitMM, 0, "0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_DOUBLE_EQ(CLengthEdit::RoundByUnit(row.value, row.unit), row.rounded);
        EXPECT_EQ(CLengthEdit::FormatValue(row.value, row.unit), row.printed);
    }
}

// AcceptedLength answers how many characters from the start may stand, not whether the whole text
// is good. "12.34" in mm gives 4, which is "12.3", and a text wrong from its first character gives
// 0.
TEST(LengthEditTest, WhatTypingAccepts) {
    struct Row {
        const char* why;
        std::string text;
        int unit;
        size_t accepted;
    } rows[] = {
        {"a tenth in mm", "12.3", kUnitMM, 4},
        {"a hundredth in mm is refused at its digit", "12.34", kUnitMM, 4},
        {"three decimals in inch", "1.234", kUnitInch, 5},
        {"a fourth decimal in inch", "1.2345", kUnitInch, 5},
        {"one decimal in pt", "42.5", kUnitPoint, 4},
        {"one decimal in Q", "60.25", kUnitQ, 4},
        {"no point in pixels", "12.", kUnitPixel, 2},
        {"a point typed first", ".5", kUnitMM, 0},
        {"a minus sign", "-1", kUnitMM, 0},
        {"a second point", "1.2.", kUnitInch, 3},
        {"a letter", "1a", kUnitMM, 1},
        {"empty", "", kUnitMM, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(CLengthEdit::AcceptedLength(row.text, row.unit), row.accepted);
    }
    // An empty edit counts as 0.
    EXPECT_DOUBLE_EQ(CLengthEdit::ParseNumber(""), 0.0);
    EXPECT_DOUBLE_EQ(CLengthEdit::ParseNumber("97.0"), 97.0);
}

TEST(RestrictedEditTest, CharacterClassesAndLength) {
    // Leaving the space class out of the mask is what refuses "a b"; the double-byte and control
    // characters fail under this mask too and pass only with kAll.
    constexpr int kNoSpace = CRestrictedEdit::kLetters | CRestrictedEdit::kDigits | CRestrictedEdit::kOthers;
    struct Row {
        const char* why;
        std::string text;
        // A maximum of -1 sets no limit; 4 still accepts a text of exactly four characters.
        int classes, maximum;
        bool accepted;
    } rows[] = {
        {"an address", "scan-01.example:80", kNoSpace, -1, true},
        {"a space", "a b", kNoSpace, -1, false},
        {"a double-byte character", "あ", kNoSpace, -1, false},
        {"a control character", "a\tb", kNoSpace, -1, false},
        {"digits only refuse a letter", "12a", CRestrictedEdit::kDigits, -1, false},
        {"everything allowed", "a b\tあ", CRestrictedEdit::kAll, -1, true},
        {"four characters of four", "abcd", CRestrictedEdit::kAll, 4, true},
        {"a fifth character", "abcde", CRestrictedEdit::kAll, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(CRestrictedEdit::IsAcceptable(row.text, row.classes, row.maximum), row.accepted);
    }
}

// The comment's edit takes 255 bytes of code page 932; Enter in it is a line break of two bytes,
// which a text of 254 bytes has no room for, and a text of 253 has.
TEST(DoubleByteLimitEditTest, EnterTakesTwoBytesOfTheLimit) {
    struct Row {
        const char* why;
        size_t kept;
        bool broken;
    } rows[] = {
        {"253 bytes: the line break fits", 253, true},
        {"254 bytes: the line break would make 256", 254, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The transcript is shared by all windows and tests, so it is emptied for each row;
        // otherwise the beeps of an earlier row would be counted too.
        ScriptedUser::reset();
        sdui::DialogTemplate t;
        t.caption = "comment";
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 200;
        t.cy = 80;
        sdui::DialogItemTemplate item;
        item.id = 1040;
        item.className = "Edit";
        // ES_WANTRETURN with ES_MULTILINE makes Enter a line break in the edit; without it a
        // dialog gives the key to its default button.
        item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
        item.cx = 180;
        item.cy = 60;
        t.items = {item};
        CDialog dialog;
        ASSERT_TRUE(dialog.CreateIndirect(t));
        CDoubleByteLimitEdit edit;
        // The control must exist before it can be subclassed, so the dialog is created first.
        ASSERT_TRUE(edit.SubclassDlgItem(1040, &dialog));
        edit.SetDoubleByteLimit(255);
        const std::string kept(row.kept, 'c');
        SetWindowTextA(edit.m_hWnd, kept.c_str());
        // The caret goes behind the last character with nothing selected, so the line break adds
        // to the length and replaces nothing.
        SendMessageA(edit.m_hWnd, EM_SETSEL, row.kept, row.kept);
        SendMessageA(edit.m_hWnd, WM_CHAR, '\r', 0);
        char buffer[300] = {};
        GetWindowTextA(edit.m_hWnd, buffer, sizeof buffer);
        // 253 + 2 = 255 is just within the limit, while 254 + 2 = 256 is over it. The refused
        // break leaves the text untouched, with no lone "\r" in it.
        EXPECT_EQ(std::string(buffer), row.broken ? kept + "\r\n" : kept);
        int beeps = 0;
        for (const auto& entry : ScriptedUser::transcript())
            beeps += entry.kind == sdui::TranscriptEntry::Kind::Beep;
        EXPECT_EQ(beeps, row.broken ? 0 : 1) << "a refused key beeps";
        // `edit` is destroyed before `dialog`, being declared later, so the window is taken down
        // while both objects still exist.
        dialog.DestroyWindow();
    }
    ScriptedUser::reset();
}

// A dialog with one length edit owned by a stand-in for the main dialog.
class LengthOwner : public CLengthOwner {
public:
    int unit = kUnitMM, dpi = 300, changes = 0, lastId = 0;
    int GetUnit() const override { return unit; }
    int GetResolution() const override { return dpi; }
    void OnLengthChanged(int id) override {
        ++changes;
        lastId = id;
    }
    // 12.5 differs from what the tests type, which shows whether a result came from the owner or
    // from the edit's text.
    double GetClampedAreaValue(int) override { return 12.5; }
};

// Each test gets a fresh dialog with one edit, 1031, linked to owner_. The edit asks the owner for
// unit and resolution, so SetOwner must come before any typing or check.
class LengthFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        sdui::DialogTemplate t;
        t.caption = "lengths";
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 120;
        t.cy = 40;
        sdui::DialogItemTemplate item;
        item.id = 1031;
        item.className = "Edit";
        item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
        item.cx = 60;
        item.cy = 12;
        t.items = {item};
        ASSERT_TRUE(dialog_.CreateIndirect(t));
        ASSERT_TRUE(edit_.SubclassDlgItem(1031, &dialog_));
        edit_.SetOwner(&owner_);
    }
    void TearDown() override {
        // The window goes before the members do, so the edit cannot report to an owner_ that is
        // already destroyed.
        dialog_.DestroyWindow();
        ScriptedUser::reset();
    }
    std::string text() const {
        char buffer[64] = {};
        GetWindowTextA(edit_.m_hWnd, buffer, sizeof buffer);
        return buffer;
    }
    int beeps() const {
        int n = 0;
        for (const auto& entry : ScriptedUser::transcript())
            n += entry.kind == sdui::TranscriptEntry::Kind::Beep;
        return n;
    }
    CDialog dialog_;
    CLengthEdit edit_;
    LengthOwner owner_;
};

TEST_F(LengthFieldTest, TypingKeepsToTheUnitsDecimals) {
    // The refused "4" does not make type() fail; it shows only in the text and as one beep.
    ASSERT_TRUE(ScriptedUser::type(edit_.m_hWnd, "12.34"));
    EXPECT_EQ(text(), "12.3"); // the last digit is refused
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(owner_.lastId, 1031);
    EXPECT_DOUBLE_EQ(edit_.GetValue(), 12.3);
    // 12.3 / 25.4 * 300 is 145.28 and gives 145; the owner's 12.5 mm gives 147.64 and so 148,
    // which means rounding to the nearest pixel and not down.
    EXPECT_EQ(edit_.GetPixels(false), 145); // 12.3 mm at 300 dpi
    EXPECT_EQ(edit_.GetPixels(true), 148);  // the owner's clamped 12.5 mm

    owner_.unit = kUnitInch;
    // The old text is selected so that the typing replaces it and does not add to "12.3".
    ASSERT_TRUE(ScriptedUser::selectAll(edit_.m_hWnd));
    ASSERT_TRUE(ScriptedUser::type(edit_.m_hWnd, "1.2345"));
    EXPECT_EQ(text(), "1.234");
    // The text may hold three decimals, but the value is rounded to a hundredth: 1.234 reads as
    // 1.23.
    EXPECT_DOUBLE_EQ(edit_.GetValue(), 1.23);

    owner_.unit = kUnitPixel;
    ASSERT_TRUE(ScriptedUser::selectAll(edit_.m_hWnd));
    ASSERT_TRUE(ScriptedUser::type(edit_.m_hWnd, "7.5"));
    // Only the point is refused, and the digit after it is still taken, so "7.5" ends as 75.
    EXPECT_EQ(text(), "75");
}

TEST_F(LengthFieldTest, OutOfRangeIsReplacedByTheNearerBoundWithTheRange) {
    edit_.SetWindowText("120");
    // The maximum comes before the minimum in CheckRange and Clamp, while the message names the
    // minimum first. The bound of 97.01 is written as 97.0, rounded by the unit.
    edit_.CheckRange(97.01, 0, kUnitMM);
    EXPECT_EQ(text(), "97.0");
    const auto transcript = ScriptedUser::transcript();
    // An ASSERT stops the test here, because back() on an empty transcript is undefined.
    ASSERT_FALSE(transcript.empty());
    EXPECT_EQ(transcript.back().kind, sdui::TranscriptEntry::Kind::MessageBox);
    EXPECT_EQ(transcript.back().text, "0.0 から 97.0 の数値を設定してください。");
    EXPECT_EQ(transcript.back().flags & (MB_ICONEXCLAMATION | MB_SYSTEMMODAL),
              MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    // In inches the bounds print with three decimals.
    owner_.unit = kUnitInch;
    edit_.SetWindowText("0");
    edit_.CheckRange(5, 0.5, kUnitInch);
    EXPECT_EQ(text(), "0.500");
    EXPECT_EQ(ScriptedUser::transcript().back().text, "0.500 から 5.000 の数値を設定してください。");
    // Inside the range nothing happens.
    const size_t shown = ScriptedUser::transcript().size();
    // The edit now holds 0.500, exactly the minimum, so the bounds themselves are inside the range
    // and no second message appears.
    edit_.CheckRange(5, 0.5, kUnitInch);
    EXPECT_EQ(ScriptedUser::transcript().size(), shown);
    // The held 0.500 is above the maximum of 0.4, so Clamp answers 0.4.
    EXPECT_DOUBLE_EQ(edit_.Clamp(0.4, 0.1, kUnitInch), 0.4);
}

// Steps 0 to 4 stand for 12.5, 25, 50, 100 and 200 %. A page 2338 high would take 584 pixels at 25
// %, more than the 300 there are, so step 0 is chosen. A size that fills the window exactly still
// fits: 200 × 150 at 200 % is 400 × 300.
TEST(PreviewGeometryTest, FitStepChoosesTheLargestZoomThatFits) {
    struct Row {
        const char* why;
        int width, height, clientWidth, clientHeight, step;
    } rows[] = {
        {"a 200 dpi A4 page in 400 × 300: the height decides, even 12.5 % is too big", 1700, 2338, 400, 300,
         0},
        {"a landscape page: the width decides", 2338, 1700, 400, 300, 0},
        {"a small image is shown at 200 % at most", 100, 80, 400, 300, 4},
        {"exactly half the window at 100 % gives 200 %", 200, 150, 400, 300, 4},
        {"the window's size at 100 %", 400, 300, 400, 300, 3},
        {"twice the window at 50 %", 800, 600, 400, 300, 2},
        {"four times the window at 25 %", 1600, 1200, 400, 300, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(CPreview::FitStep(row.width, row.height, row.clientWidth, row.clientHeight), row.step);
    }
    EXPECT_EQ(CPreview::ToClient(2338, 0), 292);
    // The way to the screen and back is not exact at small zooms: 2338 / 8 is cut to 292, and 292
    // * 8 gives 2336, two pixels short.
    EXPECT_EQ(CPreview::ToImage(292, 0), 2336);
    EXPECT_EQ(CPreview::ToClient(7, 4), 14);
}

// The step grows as the units get smaller on the screen. At 200 dpi and 100 % a millimetre takes
// 7.87 pixels, so labels 6 mm apart are 47 pixels apart; a point at 12.5 % takes only 0.35, and
// 200 of them make 69.
TEST(RulerTest, LabelStepsFollowTheScale) {
    struct Row {
        const char* why;
        int unit, dpi, step;
        int labelStep;
    } rows[] = {
        {"mm at 200 dpi and 100 %: a label every 6 mm", kUnitMM, 200, 3, 6},
        {"inch at 200 dpi and 100 %: every inch", kUnitInch, 200, 3, 1},
        {"mm at 600 dpi and 12.5 %: every 20 mm", kUnitMM, 600, 0, 20},
        {"pt at 200 dpi and 100 %: every 20 pt", kUnitPoint, 200, 3, 20},
        {"Q at 300 dpi and 100 %: every 20 Q", kUnitQ, 300, 3, 20},
        {"pt at 200 dpi and 12.5 %: every 200 pt", kUnitPoint, 200, 0, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Step 0 gives 2048 / 256 = 8, step 3 gives 1 and step 4 would give 0.5; dividing the
        // pixels per unit by it leaves the screen pixels per unit.
        const double scale = static_cast<double>(2048 >> row.step) / 256.0; // image pixels a screen pixel
        EXPECT_EQ(CScale::LabelStep(CMainDlg::PixelsPerUnit(row.unit, row.dpi) / scale), row.labelStep);
    }
}

// Colour takes 3 bytes a pixel, grey 1, and black and white 1 byte for 8 pixels. So 3 000 000 /
// 1048576 = 2.86 prints as "2.9 M", and 7 / 8 is cut to 0 bytes. M begins only above 1048576
// bytes.
TEST(SizeTextTest, DialogAndProgressTexts) {
    struct Row {
        const char* why;
        unsigned long long pixels;
        int colorMode;
        std::string text;
    } rows[] = {
        {"1000 × 1000 in colour is 3 000 000 bytes", 1000ull * 1000, 0, "2.9 M"},
        {"1024 × 1024 in black and white is 131 072 bytes", 1024ull * 1024, 2, "128.0 K"},
        {"exactly 1 MiB of grey stays in K", 1048576, 1, "1024.0 K"},
        {"one byte above goes to M", 1048577, 1, "1.0 M"},
        {"seven black-and-white pixels make no byte", 7, 2, "0.0 K"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(CMainDlg::SizeText(row.pixels, row.colorMode), row.text);
    }
    // The progress dialog writes sizes its own way, without a space: 1.5 MiB gets two decimals, 10
    // and 15.5 MiB get one, whole kilobytes get a small k, and 0 gives no text at all.
    struct Progress {
        unsigned done;
        std::string text;
    } progress[] = {
        {10485760, "10.0M"}, {1572864, "1.50M"}, {2048, "2k"}, {0, ""}, {15 * 1048576 + 524288, "15.5M"}};
    for (const Progress& p : progress)
        EXPECT_EQ(CScanDlg::SizeText(p.done), p.text) << p.done;
}

// The resolutions are picked for exact results: 254 dpi is 10 pixels a millimetre, and a Q, a
// quarter of that, is 2.5. A point is 1/72 inch, so 144 dpi gives 2, and a pixel stays 1 at any
// resolution.
TEST(UnitTest, PixelsPerUnit) {
    EXPECT_DOUBLE_EQ(CMainDlg::PixelsPerUnit(kUnitMM, 254), 10.0);
    EXPECT_DOUBLE_EQ(CMainDlg::PixelsPerUnit(kUnitInch, 300), 300.0);
    EXPECT_DOUBLE_EQ(CMainDlg::PixelsPerUnit(kUnitPoint, 144), 2.0);
    EXPECT_DOUBLE_EQ(CMainDlg::PixelsPerUnit(kUnitQ, 254), 2.5);
    EXPECT_DOUBLE_EQ(CMainDlg::PixelsPerUnit(kUnitPixel, 300), 1.0);
}

} // namespace
