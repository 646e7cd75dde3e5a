/*
 * Drives a tree view through window messages, as a program would, and compares what it answers,
 * what it tells its parent and what it draws. Each test gets a new dialog holding one empty tree.
 * The tree's notifications reach the dialog procedure, which turns them into lines of text in the
 * fixture's notes through a global pointer; in the other direction, a flag in the notes lets a
 * test refuse a selection. Tests fill the tree with the fixture's helpers, act on it by message,
 * mouse or key, and then read back items, rows, event lines or pixels.
 */
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using sdui::DialogItemTemplate;
using sdui::DialogTemplate;

constexpr int kTree = 3001;

// `events` keeps the lines in the order they arrive, so tests clear it before a step whose lines
// they compare. `vetoSelection` is read each time a selection is about to change and stays in
// force until a test sets it back.
struct TreeNotes {
    std::vector<std::string> events;
    bool vetoSelection = false;
};
// A dialog procedure is a plain function and cannot see the fixture, so it finds the notes here.
// They are a member of the fixture and outlive the dialog, which TearDown destroys, so deletions
// reported during that destruction still have somewhere to go.
TreeNotes* gTreeNotes = nullptr;

// Records three kinds of notification and lets the others, such as those of an item opening, pass
// without a line. That is why tests can count lines exactly.
INT_PTR treeNotesProc(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg != WM_NOTIFY)
        return FALSE;
    // The cast comes before the kind is known. This works because every notification starts with
    // an NMHDR, and the fields after it are read only once the code has matched.
    const auto* nm = reinterpret_cast<const NMTREEVIEWA*>(lParam);
    // Writes a handle as a decimal number, so a null handle reads "0": the first selection in a
    // tree starts with "changing 0>".
    const auto handle = [](HTREEITEM h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); };
    if (nm->hdr.code == TVN_SELCHANGINGA) {
        gTreeNotes->events.push_back("changing " + handle(nm->itemOld.hItem) + ">" +
                                     handle(nm->itemNew.hItem));
        // The return value of a dialog procedure says merely that the message was handled; the
        // answer to the notification goes through DWLP_MSGRESULT, where TRUE refuses the new
        // selection.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, gTreeNotes->vetoSelection ? TRUE : FALSE);
    } else if (nm->hdr.code == TVN_SELCHANGEDA) {
        // "by" gives the cause of the change: 0 for a message from the program, 1 for the mouse, 2
        // for the keyboard. The data is that of the newly selected item.
        gTreeNotes->events.push_back("changed " + handle(nm->itemOld.hItem) + ">" +
                                     handle(nm->itemNew.hItem) + " by " + std::to_string(nm->action) +
                                     " data " + std::to_string(nm->itemNew.lParam));
    } else if (nm->hdr.code == TVN_DELETEITEMA) {
        // For a deletion the item is described in `itemOld`; `itemNew` does not name it.
        gTreeNotes->events.push_back("deleted data " + std::to_string(nm->itemOld.lParam));
    }
    return TRUE;
}

// The helpers wrap one tree message each and leave the judging to the tests, except `itemRect`,
// which itself expects the item to be a shown row.
class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the dialog is created, since the procedure uses the pointer for any
        // tree notification it records.
        gTreeNotes = &notes;
        DialogTemplate t;
        t.caption = "Tree";
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 200;
        t.cy = 200;
        DialogItemTemplate it;
        it.id = kTree;
        it.className = WC_TREEVIEWA;
        // TVS_HASBUTTONS with TVS_LINESATROOT gives root items a box to the left of their text,
        // which the mouse and picture tests aim at. TVS_SHOWSELALWAYS keeps the selected row
        // marked without the focus, so the picture does not depend on where the focus is.
        it.style =
            WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
        it.x = 4;
        it.y = 4;
        it.cx = 180;
        it.cy = 180;
        t.items = {it};
        dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, treeNotesProc, 0);
        ASSERT_NE(dialog, nullptr);
        tree = GetDlgItem(dialog, kTree);
        ASSERT_NE(tree, nullptr);
    }
    void TearDown() override { DestroyWindow(dialog); }

    // Returns null when the tree refuses the item, for example under an unknown parent. The cast
    // takes away `const` because the structure also serves for reading text back; an insertion
    // just reads it.
    HTREEITEM insert(const char* text, HTREEITEM parent, HTREEITEM after, LPARAM data = 0) {
        TVINSERTSTRUCTA in{};
        in.hParent = parent;
        in.hInsertAfter = after;
        in.item.mask = TVIF_TEXT | TVIF_PARAM;
        in.item.pszText = const_cast<char*>(text);
        in.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
    }
    // `item` is null for the codes that start from the tree itself, such as the root, the caret or
    // the first visible row.
    HTREEITEM next(HTREEITEM item, UINT code) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    std::string text(HTREEITEM item) {
        if (item == nullptr)
            return "(none)";
        char buffer[64] = {};
        TVITEMA it{};
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = item;
        it.pszText = buffer;
        it.cchTextMax = sizeof buffer;
        return SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)) ? buffer : "(gone)";
    }
    BOOL expand(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(SendMessageA(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    // False means that the caret did not move as asked: the parent refused, or the handle is
    // unknown.
    BOOL select(HTREEITEM item) {
        return static_cast<BOOL>(
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
    }
    /// The shown rows, by walking the visible items from the first.
    std::string visibleRows() {
        std::string rows;
        // The walk starts at the first row in view, so rows scrolled off above it would be left
        // out.
        for (HTREEITEM i = next(nullptr, TVGN_FIRSTVISIBLE); i != nullptr; i = next(i, TVGN_NEXTVISIBLE))
            rows += (rows.empty() ? "" : ",") + text(i);
        return rows;
    }
    RECT itemRect(HTREEITEM item, bool textOnly) {
        RECT r{};
        // The message takes the item's handle in the first bytes of the same RECT that receives
        // the answer. Copying the bytes avoids writing a handle through a pointer to a RECT.
        std::memcpy(&r, &item, sizeof item);
        EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)));
        return r;
    }

    HWND dialog = nullptr;
    HWND tree = nullptr;
    TreeNotes notes;
};

// Must write handles the same way as treeNotesProc does, because the expected event lines are put
// together with it.
std::string handleText(HTREEITEM h) {
    return std::to_string(reinterpret_cast<uintptr_t>(h));
}

TEST_F(TreeViewTest, InsertionsPlaceItemsAndNavigationFindsThem) {
    // Built in an order that uses every place an insertion can go.
    std::map<std::string, HTREEITEM> at;
    at["b"] = insert("b", TVI_ROOT, TVI_LAST);
    // A null parent means the same as TVI_ROOT, so "a" lands before "b" at the top level.
    at["a"] = insert("a", nullptr, TVI_FIRST);
    at["d"] = insert("d", TVI_ROOT, TVI_LAST);
    at["c"] = insert("c", TVI_ROOT, at["b"]); // after b, before d
    at["b2"] = insert("b2", at["b"], TVI_LAST);
    at["b1"] = insert("b1", at["b"], TVI_FIRST);
    at["b1x"] = insert("b1x", at["b1"], TVI_LAST);
    // A comparison by bytes would put "B15" first, since a capital B sorts before a small b.
    at["B15"] = insert("B15", at["b"], TVI_SORT); // between b1 and b2, ignoring case
    EXPECT_EQ(insert("orphan", reinterpret_cast<HTREEITEM>(uintptr_t{9999}), TVI_LAST), nullptr);
    // Four roots, three children of "b" and one grandchild; the refused orphan does not count.
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 8);

    struct Step {
        const char* from;
        UINT code;
        const char* to;
    };
    // Runs while every item is still collapsed, which the rows about visible items depend on: "b1"
    // has no next visible item because it is not a row itself.
    const Step steps[] = {
        {nullptr, TVGN_ROOT, "a"},
        {nullptr, TVGN_CHILD, "a"},
        {"a", TVGN_NEXT, "b"},
        {"b", TVGN_NEXT, "c"},
        {"c", TVGN_NEXT, "d"},
        {"d", TVGN_NEXT, nullptr},
        {"c", TVGN_PREVIOUS, "b"},
        {"a", TVGN_PREVIOUS, nullptr},
        {"b", TVGN_CHILD, "b1"},
        {"b1", TVGN_NEXT, "B15"},
        {"B15", TVGN_NEXT, "b2"},
        {"b1x", TVGN_PARENT, "b1"},
        {"b1", TVGN_PARENT, "b"},
        {"b", TVGN_PARENT, nullptr},
        {"a", TVGN_CHILD, nullptr},
        {"b", TVGN_NEXTVISIBLE, "c"}, // b is collapsed: its children are not rows
        {"b1", TVGN_NEXTVISIBLE, nullptr},
        {nullptr, TVGN_LASTVISIBLE, "d"},
        {nullptr, TVGN_CARET, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.from ? s.from : "(root)") + " code " + std::to_string(s.code));
        // Names in the table must be keys filled in above. For an unknown one, `at[...]` would add
        // a null handle and the step would quietly ask from the root.
        HTREEITEM from = s.from ? at[s.from] : nullptr;
        EXPECT_EQ(text(next(from, s.code)), s.to ? s.to : "(none)");
    }
    EXPECT_EQ(visibleRows(), "a,b,c,d");

    // Expanding shows the children in order; a collapsed grandchild stays hidden.
    EXPECT_TRUE(expand(at["b"], TVE_EXPAND));
    EXPECT_EQ(visibleRows(), "a,b,b1,B15,b2,c,d");
    // Toggling opens the item here because it was collapsed; the row "b1x" then appears right
    // below it.
    EXPECT_TRUE(expand(at["b1"], TVE_TOGGLE));
    EXPECT_EQ(visibleRows(), "a,b,b1,b1x,B15,b2,c,d");
    EXPECT_EQ(text(next(at["b1x"], TVGN_PREVIOUSVISIBLE)), "b1");
    EXPECT_EQ(SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(at["b1"]), TVIS_EXPANDED),
              static_cast<LRESULT>(TVIS_EXPANDED));
    EXPECT_TRUE(expand(at["b"], TVE_COLLAPSE));
    EXPECT_EQ(visibleRows(), "a,b,c,d");
    EXPECT_FALSE(expand(reinterpret_cast<HTREEITEM>(uintptr_t{9999}), TVE_EXPAND));

    // Deleting an item takes its subtree; deleting the root empties the tree.
    ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(at["b1"])));
    EXPECT_EQ(text(at["b1x"]), "(gone)");
    EXPECT_EQ(text(next(at["b"], TVGN_CHILD)), "B15");
    // Eight items less "b1" and its child "b1x". The map still holds their handles, which is how
    // the line on "b1x" above can ask for a deleted item.
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 6);
    ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(next(nullptr, TVGN_ROOT), nullptr);
    EXPECT_EQ(next(nullptr, TVGN_FIRSTVISIBLE), nullptr);
    // Handles are never given out again.
    EXPECT_NE(insert("new", TVI_ROOT, TVI_LAST), at["a"]);
}

TEST_F(TreeViewTest, ItemsKeepTextDataAndStateAndTheCaretIsTheSelection) {
    HTREEITEM parent = insert("parent", TVI_ROOT, TVI_LAST, 10);
    HTREEITEM child = insert("child", parent, TVI_LAST, 11);
    HTREEITEM other = insert("other", TVI_ROOT, TVI_LAST, 12);

    TVITEMA set{};
    set.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE;
    set.hItem = other;
    set.pszText = const_cast<char*>("renamed");
    set.lParam = 42;
    set.state = TVIS_BOLD | TVIS_SELECTED; // selection goes by TVM_SELECTITEM only
    set.stateMask = TVIS_BOLD | TVIS_SELECTED;
    ASSERT_TRUE(SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)));
    TVITEMA got{};
    got.mask = TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN | TVIF_HANDLE;
    got.hItem = other;
    // Asks for the whole low byte of the state, which includes the selected and the expanded bit,
    // so that the comparison with TVIS_BOLD alone also shows that the request to select was
    // ignored.
    got.stateMask = 0xFF;
    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(text(other), "renamed");
    EXPECT_EQ(got.lParam, 42);
    EXPECT_EQ(got.state, TVIS_BOLD);
    EXPECT_EQ(got.cChildren, 0);
    // A short buffer gets the start of the text.
    char shortBuffer[4] = {};
    got.mask = TVIF_TEXT | TVIF_HANDLE;
    got.pszText = shortBuffer;
    // The size includes the terminating zero, so four bytes hold the three letters "ren".
    got.cchTextMax = sizeof shortBuffer;
    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&got)));
    EXPECT_STREQ(shortBuffer, "ren");

    // Selecting a hidden item opens its parent; the parent hears of every change.
    ASSERT_TRUE(select(child));
    EXPECT_EQ(next(nullptr, TVGN_CARET), child);
    EXPECT_EQ(visibleRows(), "parent,child,renamed");
    EXPECT_EQ(SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(child), TVIS_SELECTED),
              static_cast<LRESULT>(TVIS_SELECTED));
    ASSERT_EQ(notes.events.size(), 2u);
    EXPECT_EQ(notes.events[0], "changing 0>" + handleText(child));
    // "by 0" because a message made the selection, and 11 is the data the child was inserted with.
    EXPECT_EQ(notes.events[1], "changed 0>" + handleText(child) + " by 0 data 11");

    // A refusal keeps the caret.
    notes.events.clear();
    notes.vetoSelection = true;
    EXPECT_FALSE(select(other));
    EXPECT_EQ(next(nullptr, TVGN_CARET), child);
    // One line and no more: after a refusal no "changed" follows.
    EXPECT_EQ(notes.events,
              std::vector<std::string>{"changing " + handleText(child) + ">" + handleText(other)});
    notes.vetoSelection = false;

    // Collapsing the parent of the caret moves the caret to the parent.
    notes.events.clear();
    // The refusal has to be lifted before this step, because moving the caret to the parent is a
    // change of selection like any other.
    EXPECT_TRUE(expand(parent, TVE_COLLAPSE));
    EXPECT_EQ(next(nullptr, TVGN_CARET), parent);
    EXPECT_EQ(notes.events.back(),
              "changed " + handleText(child) + ">" + handleText(parent) + " by 0 data 10");

    // Deleting the caret item moves the caret to the next sibling; each deleted item is told.
    notes.events.clear();
    // The caret is on `parent` since the collapse, so this deletes the selected item together with
    // its child, and `other` is the next sibling. The order of the two deletion lines is left
    // open.
    ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(parent)));
    EXPECT_EQ(next(nullptr, TVGN_CARET), other);
    EXPECT_TRUE(std::find(notes.events.begin(), notes.events.end(), "deleted data 11") != notes.events.end());
    EXPECT_TRUE(std::find(notes.events.begin(), notes.events.end(), "deleted data 10") != notes.events.end());
    EXPECT_FALSE(select(reinterpret_cast<HTREEITEM>(uintptr_t{9999})));
}

TEST_F(TreeViewTest, MouseAndKeysSelectAndOpenItems) {
    HTREEITEM first = insert("first", TVI_ROOT, TVI_LAST);
    HTREEITEM inner = insert("inner", first, TVI_LAST);
    HTREEITEM second = insert("second", TVI_ROOT, TVI_LAST);
    // Measured while "first" is collapsed, so "second" is the second row. The click below uses
    // this place before anything opens.
    const RECT label = itemRect(second, true);
    const RECT row = itemRect(second, false);
    EXPECT_EQ(row.top, label.top);
    EXPECT_EQ(row.left, 0);
    EXPECT_GT(label.left, row.left); // room for the expand box of a root
    EXPECT_GT(label.right, label.left);
    RECT hidden{};
    std::memcpy(&hidden, &inner, sizeof inner);
    // "inner" lies under a collapsed item and has no row, so the message answers FALSE. The helper
    // `itemRect` cannot be used here, as it expects success.
    EXPECT_FALSE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&hidden)));

    // A click on the text selects it; a click on the box of the first row opens it.
    SendMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(label.left + 3, label.top + 3));
    EXPECT_EQ(next(nullptr, TVGN_CARET), second);
    EXPECT_EQ(notes.events.back(), "changed 0>" + handleText(second) + " by 1 data 0");
    const RECT firstLabel = itemRect(first, true);
    TVHITTESTINFO hit{};
    // 19 / 2 is 9 in whole numbers, so the point lies 10 to the left of the text. That is inside
    // the box, whose centre the picture test finds 12 to the left.
    hit.pt = POINT{firstLabel.left - 19 / 2 - 1, firstLabel.top + 8};
    // Checks the aim before clicking: if the click then opens nothing, the fault is not in the
    // point chosen. The message returns the item and writes the part hit into `hit.flags`.
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))),
              first);
    EXPECT_EQ(hit.flags, TVHT_ONITEMBUTTON);
    SendMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.pt.x, hit.pt.y));
    EXPECT_EQ(visibleRows(), "first,inner,second");
    // Opening an item by its box does not select it.
    EXPECT_EQ(next(nullptr, TVGN_CARET), second);

    // Up goes to the row above; Left closes an open item, else goes to the parent.
    SendMessageA(tree, WM_KEYDOWN, VK_UP, 0);
    // The row above "second" is now "inner", since the click has opened "first"; with "first"
    // closed it would have been "first".
    EXPECT_EQ(next(nullptr, TVGN_CARET), inner);
    EXPECT_EQ(notes.events.back(),
              "changed " + handleText(second) + ">" + handleText(inner) + " by 2 data 0");
    // "inner" has nothing to close, so Left goes to its parent. The same key then closes "first",
    // which is open.
    SendMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(next(nullptr, TVGN_CARET), first);
    SendMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(visibleRows(), "first,second");
    SendMessageA(tree, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(visibleRows(), "first,inner,second");
    SendMessageA(tree, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(next(nullptr, TVGN_CARET), inner);
}

TEST_F(TreeViewTest, RowsThatDoNotFitScrollWithTheScrollBar) {
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(insert(("row " + std::to_string(i)).c_str(), TVI_ROOT, TVI_LAST));
    const int page = static_cast<int>(SendMessageA(tree, TVM_GETVISIBLECOUNT, 0, 0));
    // The table needs room to scroll: with 40 rows or more to a page there would be no bar.
    ASSERT_GT(page, 2);
    ASSERT_LT(page, 40);
    ASSERT_TRUE(SdIsScrollBarShown(tree, SB_VERT));
    EXPECT_EQ(next(nullptr, TVGN_FIRSTVISIBLE), items[0]);

    struct Step {
        UINT code;
        // The row dragged to, which matters for SB_THUMBPOSITION; the other steps pass 0.
        int thumb;
        int first; // the first row shown after the request
    };
    // Each step starts where the one before ended. With a page of 10 the first rows are 1, 11, 10,
    // 30, 30, 5, 0 and 0: the second SB_LINEDOWN stops at 40 - 10, the last place with a full
    // page, and the second SB_LINEUP stops at 0.
    const Step steps[] = {
        {SB_LINEDOWN, 0, 1},
        {SB_PAGEDOWN, 0, 1 + page},
        {SB_LINEUP, 0, page},
        {SB_BOTTOM, 0, 40 - page},
        {SB_LINEDOWN, 0, 40 - page},
        {SB_THUMBPOSITION, 5, 5},
        {SB_TOP, 0, 0},
        {SB_LINEUP, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("code " + std::to_string(s.code));
        ASSERT_TRUE(sdui::ScriptedUser::scroll(tree, SB_VERT, s.code, s.thumb));
        EXPECT_EQ(next(nullptr, TVGN_FIRSTVISIBLE), items[static_cast<size_t>(s.first)]);
        // The scroll bar counts in rows, not pixels, so its position equals the index of the first
        // row shown.
        EXPECT_EQ(GetScrollPos(tree, SB_VERT), s.first);
        EXPECT_EQ(itemRect(items[static_cast<size_t>(s.first)], false).top, 0);
    }

    // Selecting a row below the page scrolls it into view at the bottom.
    ASSERT_TRUE(select(items[30]));
    // The table left the tree at the top. For row 30 to be the last of the page, the first must be
    // 30 - page + 1: row 21 with a page of 10.
    EXPECT_EQ(next(nullptr, TVGN_FIRSTVISIBLE), items[static_cast<size_t>(31 - page)]);
    // Once everything fits, the bar goes and the first row is shown again.
    for (size_t i = 5; i < items.size(); ++i)
        SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items[i]));
    // Five rows are left and the view had been scrolled down, so the offset has to fall back to 0
    // along with the bar going.
    EXPECT_FALSE(SdIsScrollBarShown(tree, SB_VERT));
    EXPECT_EQ(next(nullptr, TVGN_FIRSTVISIBLE), items[0]);
}

TEST_F(TreeViewTest, PictureShowsIndentedRowsBoxesAndTheSelectedRowHighlighted) {
    HTREEITEM open = insert("open", TVI_ROOT, TVI_LAST);
    HTREEITEM child = insert("child", open, TVI_LAST);
    HTREEITEM closed = insert("closed", TVI_ROOT, TVI_LAST);
    insert("hidden", closed, TVI_LAST);
    HTREEITEM leaf = insert("leaf", TVI_ROOT, TVI_LAST);
    // One item with children is opened and the other left closed, which gives a minus and a plus
    // box in the same picture.
    expand(open, TVE_EXPAND);
    ASSERT_TRUE(select(leaf));

    sdui::WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(tree, &picture));
    // Counts pure black pixels, so blended edges of letters do not count. The right edge is cut to
    // the picture's width; the rows are not cut, so the rectangle must lie within its height.
    const auto dark = [&](const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < std::min<int>(r.right, picture.width); ++x)
                n += picture.at(x, y) == 0x000000 ? 1 : 0;
        return n;
    };
    const RECT openText = itemRect(open, true), childText = itemRect(child, true);
    const RECT closedText = itemRect(closed, true), leafText = itemRect(leaf, true);
    // Rows one below the other; the child indented by one step.
    EXPECT_EQ(childText.top, openText.bottom);
    EXPECT_EQ(closedText.top, childText.bottom);
    EXPECT_EQ(childText.left - openText.left, SendMessageA(tree, TVM_GETINDENT, 0, 0));
    EXPECT_GT(dark(openText), 0);
    EXPECT_GT(dark(childText), 0);
    // The selected row on the highlight colour with white text, the others on white.
    EXPECT_EQ(picture.at(leafText.left + 1, leafText.top + 1), 0x0078D7u);
    EXPECT_EQ(dark(leafText), 0);
    // One pixel in from the corner lies clear of the letters, so it shows the row's background.
    EXPECT_EQ(picture.at(openText.left + 1, openText.top + 1), 0xFFFFFFu);
    // The boxes: a minus for the open item, a plus (with its upright bar) for the closed one,
    // none for the leaf.
    const int boxX = openText.left - 2 - 19 / 2 - 1; // the centre column of the root's box
    // Used with `boxX`, which is 12 left of the root's text (2 + 9 + 1), this gives the centre of
    // the box in a row.
    const auto boxMiddle = [&](const RECT& r) { return (r.top + r.bottom) / 2; };
    EXPECT_EQ(picture.at(boxX, boxMiddle(openText)), 0x000000u);
    // The centre pixel belongs to the cross bar, which both signs have. Two pixels above it they
    // differ: white in a minus, black in a plus.
    EXPECT_EQ(picture.at(boxX, boxMiddle(openText) - 2), 0xFFFFFFu);
    EXPECT_EQ(picture.at(boxX, boxMiddle(closedText) - 2), 0x000000u);
    EXPECT_EQ(picture.at(boxX - 4, boxMiddle(closedText)), 0xA0A0A0u); // the frame
    // Same column, but in the row of an item without children, where no frame may be drawn.
    EXPECT_NE(picture.at(boxX - 4, boxMiddle(leafText)), 0xA0A0A0u);
    // Nothing of the hidden item: the row below the last is blank.
    EXPECT_EQ(dark(RECT{0, leafText.bottom, picture.width, leafText.bottom + 16}), 0);
}

} // namespace
