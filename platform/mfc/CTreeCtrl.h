/*
 * Wraps a tree control's messages in typed calls, with items named by the HTREEITEM handles that
 * insertion returns. Navigation goes through GetNextItem and selection through Select, each told
 * by a TVGN_ code what is meant. Text, data and state travel in a TVITEMA whose mask names the
 * valid fields, sent by GetItem and SetItem. The class keeps no copy of the tree, so a handle is
 * of use only while its item exists.
 */
#pragma once
// The class library's tree control.

#include "platform/mfc/CWnd.h"

#include <cstring>

class CTreeCtrl : public CWnd {
public:
    HTREEITEM InsertItem(LPTVINSERTSTRUCTA insert) {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(insert)));
    }
    // The defaults append a top-level item. Only the text is marked valid in the mask, so item
    // data has to be set afterwards with SetItemData.
    HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCTA insert{};
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<LPSTR>(text);
        return InsertItem(&insert);
    }
    BOOL DeleteItem(HTREEITEM item) {
        return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    // TVI_ROOT stands for the invisible root, so deleting it removes the whole tree.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    // `code` selects the relation to follow from `item`. Relations that belong to the whole tree,
    // such as root or caret, need no starting item, and the wrappers below pass null for them.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
    // TVGN_LASTVISIBLE means the last item reachable through expanded parents, which may lie below
    // the window's visible area.
    HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    BOOL Select(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
    // `mask` and `hItem` must be set before the call, and a text request also needs a buffer and
    // its size.
    BOOL GetItem(TVITEMA* item) const {
        return static_cast<BOOL>(SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(TVITEMA* item) {
        return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)));
    }
    CString GetItemText(HTREEITEM item) const {
        // Doubles the buffer until the text fits.
        for (int size = 256;; size *= 2) {
            CString text;
            TVITEMA it{};
            it.mask = TVIF_TEXT | TVIF_HANDLE;
            it.hItem = item;
            it.pszText = text.GetBufferSetLength(size);
            it.cchTextMax = size;
            it.pszText[0] = '\0';
            // Releasing at length 0 discards the NUL-filled buffer, so a failed query returns an
            // empty string.
            if (!GetItem(&it)) {
                text.ReleaseBuffer(0);
                return text;
            }
            const int length = static_cast<int>(std::strlen(it.pszText));
            text.ReleaseBuffer(length);
            // A cut text can end up to three bytes short of the full size - 1 if a four-byte UTF-8
            // character did not fit. At size 256 that means 252 to 255 bytes, so only a length
            // below 252 proves the text complete; otherwise 512 is tried. At 1048576 bytes the
            // loop gives up and returns what it has, perhaps cut.
            if (length < size - 4 || size >= (1 << 20))
                return text;
        }
    }
    BOOL SetItemText(HTREEITEM item, LPCSTR text) {
        TVITEMA it{};
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = item;
        it.pszText = const_cast<LPSTR>(text);
        return SetItem(&it);
    }
    // A result of 0 can mean either a failed query or stored data of 0.
    DWORD_PTR GetItemData(HTREEITEM item) const {
        TVITEMA it{};
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.hItem = item;
        return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
    }
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
        TVITEMA it{};
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.hItem = item;
        it.lParam = static_cast<LPARAM>(data);
        return SetItem(&it);
    }
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
    }
    // Only the bits in `mask` change: a state of 0 with TVIS_BOLD in the mask clears bold and
    // leaves the other bits alone.
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask) {
        TVITEMA it{};
        it.mask = TVIF_STATE | TVIF_HANDLE;
        it.hItem = item;
        it.state = state;
        it.stateMask = mask;
        return SetItem(&it);
    }
    // Looks for a real child item, so an item that merely shows an expand button through its
    // cChildren field does not count.
    BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
    /// The item's row (the text only with `textOnly`); FALSE when a collapsed parent hides it.
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
        // The message expects the item handle in the first bytes of the rectangle it will fill.
        // Copying bytes avoids writing a handle through a RECT pointer, whose alignment may be
        // smaller. The earlier contents are lost, and after FALSE the rectangle should not be
        // used.
        std::memcpy(rect, &item, sizeof item);
        return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
    }
    UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
    UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }
    UINT GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
    void SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
    BOOL EnsureVisible(HTREEITEM item) {
        return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
    }
    // The point is in client coordinates of the control. `flags` tells which part was hit, or on
    // which side the point missed, and may be null if only the item matters.
    HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const {
        TVHITTESTINFO hit{};
        hit.pt = point;
        HTREEITEM item =
            reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (flags != nullptr)
            *flags = hit.flags;
        return item;
    }
};
