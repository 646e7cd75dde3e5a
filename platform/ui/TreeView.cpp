// The tree-view control: a hierarchy of items kept in the window's TreeState, laid out as one
// row per item whose ancestors are all expanded, painted as indented rows with lines and expand
// boxes, and driven by the TVM_* messages, the mouse and the arrow keys. Selection changes are
// told to the parent with TVN_SELCHANGING (which may refuse) and TVN_SELCHANGED.

#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

using sdui::scrolledFirstLine;
using sdui::TreeNode;
using sdui::TreeState;
using sdui::Window;
using sdui::ws;

namespace {

constexpr int kRowHeight = 16;
constexpr int kBoxSide = 9;
const COLORREF kLineColor = RGB(160, 160, 160);

template <typename Fn, typename R> R withTree(HWND hwnd, R fallback, Fn fn) {
    std::lock_guard<std::recursive_mutex> lock(ws().mutex());
    std::shared_ptr<Window> w = ws().find(hwnd);
    if (!w)
        return fallback;
    return fn(w->control.tree, *w);
}

uintptr_t idOf(HTREEITEM item) {
    return reinterpret_cast<uintptr_t>(item);
}

HTREEITEM handleOf(uintptr_t id) {
    return reinterpret_cast<HTREEITEM>(id);
}

bool isRoot(HTREEITEM item) {
    return item == nullptr || item == TVI_ROOT;
}

std::vector<uintptr_t>& siblingsOf(TreeState& t, uintptr_t parent) {
    return parent == 0 ? t.roots : t.nodes[parent].children;
}

struct Row {
    uintptr_t id;
    int depth;
};

/// The rows of the tree: every item whose ancestors are all expanded, in display order.
std::vector<Row> layoutRows(const TreeState& t) {
    std::vector<Row> rows;
    std::vector<std::pair<const std::vector<uintptr_t>*, size_t>> stack{{&t.roots, 0}};
    while (!stack.empty()) {
        auto& [list, at] = stack.back();
        if (at >= list->size()) {
            stack.pop_back();
            continue;
        }
        const uintptr_t id = (*list)[at++];
        const TreeNode& node = t.nodes.at(id);
        rows.push_back({id, static_cast<int>(stack.size()) - 1});
        if ((node.state & TVIS_EXPANDED) && !node.children.empty())
            stack.push_back({&node.children, 0});
    }
    return rows;
}

/// The row of an item, or -1 when a collapsed ancestor hides it.
int rowOf(const std::vector<Row>& rows, uintptr_t id) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

/// Column of an item's expand box: roots get one only with lines or buttons at the root.
int levelOf(DWORD style, int depth) {
    const bool rootColumn = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
    return depth + (rootColumn ? 1 : 0);
}

int textLeft(const TreeState& t, DWORD style, int depth) {
    return levelOf(style, depth) * t.indent + 2;
}

int textWidth(HWND hwnd, const std::string& text) {
    HDC dc = GetDC(hwnd);
    if (dc == nullptr)
        return 0;
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old != nullptr)
        SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cx + 6;
}

void fillItem(const TreeState& t, uintptr_t id, TVITEMA* item) {
    const TreeNode& node = t.nodes.at(id);
    if ((item->mask & TVIF_TEXT) && item->pszText != nullptr && item->cchTextMax > 0)
        sdui::copyText(node.text, item->pszText, item->cchTextMax);
    if (item->mask & TVIF_PARAM)
        item->lParam = node.data;
    if (item->mask & TVIF_STATE) {
        UINT state = node.state;
        if (t.caret == id)
            state |= TVIS_SELECTED;
        if (t.drop == id)
            state |= TVIS_DROPHILITED;
        item->state = state & item->stateMask;
    }
    if (item->mask & TVIF_IMAGE)
        item->iImage = node.image;
    if (item->mask & TVIF_SELECTEDIMAGE)
        item->iSelectedImage = node.selectedImage;
    if (item->mask & TVIF_CHILDREN)
        item->cChildren = node.children.empty() ? 0 : 1;
}

void storeItem(TreeNode& node, const TVITEMA& item) {
    if ((item.mask & TVIF_TEXT) && item.pszText != nullptr)
        node.text = item.pszText;
    if (item.mask & TVIF_PARAM)
        node.data = item.lParam;
    if (item.mask & TVIF_STATE) {
        // Selection and drop highlight follow TVM_SELECTITEM only.
        const UINT mask = item.stateMask & ~(TVIS_SELECTED | TVIS_DROPHILITED);
        node.state = (node.state & ~mask) | (item.state & mask);
    }
    if (item.mask & TVIF_IMAGE)
        node.image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE)
        node.selectedImage = item.iSelectedImage;
}

int visibleCount(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return std::max<int>(1, (client.bottom - client.top) / kRowHeight);
}

/// Keeps the first row shown where no empty space is left below the last row, and the vertical
/// scroll bar on the rows (shown only while they do not all fit), then repaints.
void refresh(HWND hwnd) {
    const int page = visibleCount(hwnd);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, static_cast<UINT>(page), 0, 0};
    const bool redraw = withTree(hwnd, false, [&](TreeState& t, Window&) {
        const int rows = static_cast<int>(layoutRows(t).size());
        t.top = static_cast<size_t>(std::min<int>(static_cast<int>(t.top), std::max(0, rows - page)));
        info.nMax = std::max(0, rows - 1);
        info.nPos = static_cast<int>(t.top);
        return t.redraw;
    });
    SetScrollInfo(hwnd, SB_VERT, &info, redraw);
    if (redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
}

/// Scrolls the rows as a WM_VSCROLL request asks.
void scrollRows(HWND hwnd, UINT code) {
    const int page = visibleCount(hwnd);
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_VERT, &info);
    withTree(hwnd, 0, [&](TreeState& t, Window&) {
        const int rows = static_cast<int>(layoutRows(t).size());
        const int top = scrolledFirstLine(static_cast<int>(t.top), code, page, rows, info.nTrackPos);
        t.top = static_cast<size_t>(std::clamp(top, 0, std::max(0, rows - page)));
        return 0;
    });
    refresh(hwnd);
}

/// Scrolls so that the row of `id` is shown, expanding its ancestors first.
void ensureVisible(TreeState& t, uintptr_t id, int shownRows) {
    for (uintptr_t p = t.nodes.at(id).parent; p != 0; p = t.nodes.at(p).parent)
        t.nodes.at(p).state |= TVIS_EXPANDED;
    const int row = rowOf(layoutRows(t), id);
    if (row < static_cast<int>(t.top))
        t.top = static_cast<size_t>(row);
    else if (row >= static_cast<int>(t.top) + shownRows)
        t.top = static_cast<size_t>(row - shownRows + 1);
}

LRESULT notifyTree(HWND hwnd, UINT code, UINT action, uintptr_t oldId, LPARAM oldData, uintptr_t newId,
                   LPARAM newData) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr || !IsWindow(parent))
        return 0;
    NMTREEVIEWA nm{};
    nm.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
    nm.action = action;
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemOld.hItem = handleOf(oldId);
    nm.itemOld.lParam = oldData;
    nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemNew.hItem = handleOf(newId);
    nm.itemNew.lParam = newData;
    return SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

LPARAM dataOf(const TreeState& t, uintptr_t id) {
    auto it = t.nodes.find(id);
    return it == t.nodes.end() ? 0 : it->second.data;
}

/// Moves the caret to `id` (0: none), asking the parent first; false when it refuses.
bool selectCaret(HWND hwnd, uintptr_t id, UINT action) {
    uintptr_t old = 0;
    LPARAM oldData = 0, newData = 0;
    const bool known = withTree(hwnd, false, [&](TreeState& t, Window&) {
        if (id != 0 && t.nodes.count(id) == 0)
            return false;
        old = t.caret;
        oldData = dataOf(t, old);
        newData = dataOf(t, id);
        return true;
    });
    if (!known)
        return false;
    if (old == id) {
        if (id != 0) {
            withTree(hwnd, 0, [&](TreeState& t, Window&) {
                ensureVisible(t, id, visibleCount(hwnd));
                return 0;
            });
            refresh(hwnd);
        }
        return true;
    }
    if (notifyTree(hwnd, TVN_SELCHANGINGA, action, old, oldData, id, newData) != 0)
        return false;
    const bool still = withTree(hwnd, false, [&](TreeState& t, Window&) {
        if (id != 0 && t.nodes.count(id) == 0)
            return false; // the parent deleted it meanwhile
        t.caret = id;
        if (id != 0)
            ensureVisible(t, id, visibleCount(hwnd));
        return true;
    });
    if (!still)
        return false;
    refresh(hwnd);
    notifyTree(hwnd, TVN_SELCHANGEDA, action, old, oldData, id, newData);
    return true;
}

/// Expands, collapses or toggles `id`; a caret hidden by the collapse moves to the item.
bool expand(HWND hwnd, uintptr_t id, UINT action) {
    bool moveCaret = false;
    const bool done = withTree(hwnd, false, [&](TreeState& t, Window&) {
        auto it = t.nodes.find(id);
        if (it == t.nodes.end())
            return false;
        TreeNode& node = it->second;
        const UINT what = action & TVE_TOGGLE;
        bool open = (node.state & TVIS_EXPANDED) != 0;
        if (what == TVE_EXPAND)
            open = true;
        else if (what == TVE_COLLAPSE)
            open = false;
        else if (what == TVE_TOGGLE)
            open = !open;
        else
            return false;
        node.state = open ? (node.state | TVIS_EXPANDED | TVIS_EXPANDEDONCE) : (node.state & ~TVIS_EXPANDED);
        if (!open) {
            for (uintptr_t p = t.caret != 0 ? t.nodes.at(t.caret).parent : 0; p != 0;
                 p = t.nodes.at(p).parent) {
                if (p == id)
                    moveCaret = true;
            }
        }
        const size_t rows = layoutRows(t).size();
        t.top = rows == 0 ? 0 : std::min(t.top, rows - 1);
        return true;
    });
    if (!done)
        return false;
    if (moveCaret)
        selectCaret(hwnd, id, TVC_UNKNOWN);
    refresh(hwnd);
    return true;
}

HTREEITEM insertItem(HWND hwnd, const TVINSERTSTRUCTA* insert) {
    if (insert == nullptr)
        return nullptr;
    const uintptr_t id = withTree(hwnd, uintptr_t{0}, [&](TreeState& t, Window&) -> uintptr_t {
        const uintptr_t parent = isRoot(insert->hParent) ? 0 : idOf(insert->hParent);
        if (parent != 0 && t.nodes.count(parent) == 0)
            return 0;
        TreeNode node;
        node.parent = parent;
        storeItem(node, insert->item);
        const uintptr_t handle = t.nextHandle++;
        std::vector<uintptr_t>& siblings = siblingsOf(t, parent);
        auto at = siblings.end();
        if (insert->hInsertAfter == TVI_FIRST) {
            at = siblings.begin();
        } else if (insert->hInsertAfter == TVI_SORT) {
            at = std::find_if(siblings.begin(), siblings.end(), [&](uintptr_t s) {
                return strcasecmp(t.nodes.at(s).text.c_str(), node.text.c_str()) > 0;
            });
        } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter != nullptr) {
            auto after = std::find(siblings.begin(), siblings.end(), idOf(insert->hInsertAfter));
            if (after != siblings.end())
                at = after + 1;
        }
        siblings.insert(at, handle);
        t.nodes.emplace(handle, std::move(node));
        return handle;
    });
    if (id != 0)
        refresh(hwnd);
    return handleOf(id);
}

/// Deletes an item with everything below it (the root: all items), telling the parent of each.
BOOL deleteItem(HWND hwnd, HTREEITEM item) {
    std::vector<std::pair<uintptr_t, LPARAM>> gone;
    uintptr_t nextCaret = 0;
    bool caretGone = false;
    const bool found = withTree(hwnd, false, [&](TreeState& t, Window&) {
        std::vector<uintptr_t> pending;
        if (isRoot(item)) {
            pending = t.roots;
        } else {
            const uintptr_t id = idOf(item);
            auto it = t.nodes.find(id);
            if (it == t.nodes.end())
                return false;
            pending.push_back(id);
            // The caret, when it goes too, moves to the next sibling, else the previous, else the parent.
            std::vector<uintptr_t>& siblings = siblingsOf(t, it->second.parent);
            auto self = std::find(siblings.begin(), siblings.end(), id);
            nextCaret = self + 1 != siblings.end() ? *(self + 1)
                        : self != siblings.begin() ? *(self - 1)
                                                   : it->second.parent;
            siblings.erase(self);
        }
        while (!pending.empty()) {
            const uintptr_t id = pending.back();
            pending.pop_back();
            const TreeNode& node = t.nodes.at(id);
            pending.insert(pending.end(), node.children.begin(), node.children.end());
            gone.emplace_back(id, node.data);
            if (t.caret == id)
                caretGone = true;
            if (t.drop == id)
                t.drop = 0;
            t.nodes.erase(id);
        }
        if (isRoot(item)) {
            t.roots.clear();
            nextCaret = 0;
        }
        const size_t rows = layoutRows(t).size();
        t.top = rows == 0 ? 0 : std::min(t.top, rows - 1);
        return true;
    });
    if (!found)
        return FALSE;
    if (caretGone) {
        LPARAM oldData = 0;
        uintptr_t old = 0;
        LPARAM newData = withTree(hwnd, LPARAM{0}, [&](TreeState& t, Window&) {
            old = t.caret;
            t.caret = nextCaret;
            if (nextCaret != 0)
                ensureVisible(t, nextCaret, visibleCount(hwnd));
            return dataOf(t, nextCaret);
        });
        for (const auto& g : gone)
            if (g.first == old)
                oldData = g.second;
        notifyTree(hwnd, TVN_SELCHANGEDA, TVC_UNKNOWN, old, oldData, nextCaret, newData);
    }
    for (const auto& g : gone)
        notifyTree(hwnd, TVN_DELETEITEMA, 0, g.first, g.second, 0, 0);
    refresh(hwnd);
    return TRUE;
}

HTREEITEM nextItem(HWND hwnd, UINT code, HTREEITEM item) {
    const uintptr_t id = idOf(item);
    return handleOf(withTree(hwnd, uintptr_t{0}, [&](TreeState& t, Window&) -> uintptr_t {
        if (code == TVGN_ROOT)
            return t.roots.empty() ? 0 : t.roots.front();
        if (code == TVGN_CARET)
            return t.caret;
        if (code == TVGN_DROPHILITE)
            return t.drop;
        const std::vector<Row> rows = code >= TVGN_FIRSTVISIBLE ? layoutRows(t) : std::vector<Row>();
        if (code == TVGN_FIRSTVISIBLE)
            return t.top < rows.size() ? rows[t.top].id : 0;
        if (code == TVGN_LASTVISIBLE)
            return rows.empty() ? 0 : rows.back().id;
        if (code == TVGN_CHILD && isRoot(item))
            return t.roots.empty() ? 0 : t.roots.front();
        auto it = t.nodes.find(id);
        if (it == t.nodes.end())
            return 0;
        const TreeNode& node = it->second;
        switch (code) {
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
            const std::vector<uintptr_t>& siblings = siblingsOf(t, node.parent);
            auto self = std::find(siblings.begin(), siblings.end(), id);
            if (code == TVGN_NEXT)
                return self + 1 != siblings.end() ? *(self + 1) : 0;
            return self != siblings.begin() ? *(self - 1) : 0;
        }
        case TVGN_PARENT:
            return node.parent;
        case TVGN_CHILD:
            return node.children.empty() ? 0 : node.children.front();
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            const int row = rowOf(rows, id);
            if (row < 0)
                return 0;
            const int to = code == TVGN_NEXTVISIBLE ? row + 1 : row - 1;
            return to >= 0 && to < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(to)].id : 0;
        }
        default:
            return 0;
        }
    }));
}

BOOL selectItem(HWND hwnd, UINT code, HTREEITEM item) {
    const uintptr_t id = idOf(item);
    if (code == TVGN_CARET)
        return selectCaret(hwnd, id, TVC_UNKNOWN) ? TRUE : FALSE;
    const bool done = withTree(hwnd, false, [&](TreeState& t, Window&) {
        if (id != 0 && t.nodes.count(id) == 0)
            return false;
        if (code == TVGN_DROPHILITE) {
            t.drop = id;
            return true;
        }
        if (code == TVGN_FIRSTVISIBLE && id != 0) {
            ensureVisible(t, id, 1);
            t.top = static_cast<size_t>(rowOf(layoutRows(t), id));
            return true;
        }
        return false;
    });
    if (done)
        refresh(hwnd);
    return done ? TRUE : FALSE;
}

/// The row rectangle of an item (the text only with `textOnly`), in client coordinates; false
/// when a collapsed ancestor hides it.
BOOL itemRect(HWND hwnd, HTREEITEM item, bool textOnly, RECT* out) {
    int row = -1, depth = 0;
    std::string text;
    DWORD style = 0;
    int left = 0;
    const bool shown = withTree(hwnd, false, [&](TreeState& t, Window& w) {
        const std::vector<Row> rows = layoutRows(t);
        row = rowOf(rows, idOf(item));
        if (row < 0)
            return false;
        depth = rows[static_cast<size_t>(row)].depth;
        text = t.nodes.at(idOf(item)).text;
        style = w.style;
        left = textLeft(t, style, depth);
        row -= static_cast<int>(t.top);
        return true;
    });
    if (!shown)
        return FALSE;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int top = row * kRowHeight;
    *out = textOnly ? RECT{left, top, left + textWidth(hwnd, text), top + kRowHeight}
                    : RECT{0, top, client.right, top + kRowHeight};
    return TRUE;
}

HTREEITEM hitTest(HWND hwnd, TVHITTESTINFO* info) {
    if (info == nullptr)
        return nullptr;
    info->flags = TVHT_NOWHERE;
    info->hItem = nullptr;
    if (info->pt.y < 0)
        return nullptr;
    uintptr_t id = 0;
    int level = 0, left = 0;
    std::string text;
    withTree(hwnd, 0, [&](TreeState& t, Window& w) {
        const std::vector<Row> rows = layoutRows(t);
        const size_t row = t.top + static_cast<size_t>(info->pt.y / kRowHeight);
        if (row >= rows.size())
            return 0;
        id = rows[row].id;
        level = levelOf(w.style, rows[row].depth);
        left = textLeft(t, w.style, rows[row].depth);
        const TreeNode& node = t.nodes.at(id);
        text = node.text;
        const bool box = (w.style & TVS_HASBUTTONS) && !node.children.empty() && level > 0;
        const int boxLeft = (level - 1) * t.indent + (t.indent - kBoxSide) / 2;
        if (box && info->pt.x >= boxLeft && info->pt.x < boxLeft + kBoxSide)
            info->flags = TVHT_ONITEMBUTTON;
        else if (info->pt.x < left)
            info->flags = TVHT_ONITEMINDENT;
        return 0;
    });
    if (id == 0)
        return nullptr;
    if (info->flags == TVHT_NOWHERE)
        info->flags = info->pt.x < left + textWidth(hwnd, text) ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
    info->hItem = handleOf(id);
    return info->hItem;
}

/// A dotted line, horizontal or vertical, every other pixel from (x0, y0) to (x1, y1).
void dottedLine(HDC hdc, int x0, int y0, int x1, int y1) {
    if (y0 == y1) {
        for (int x = x0; x <= x1; x += 2)
            SetPixel(hdc, x, y0, kLineColor);
    } else {
        for (int y = y0; y <= y1; y += 2)
            SetPixel(hdc, x0, y, kLineColor);
    }
}

/// One row as painting needs it, taken under the lock.
struct PaintRow {
    std::string text;
    int depth;
    bool children;
    bool expanded;
    bool highlighted;
    bool hasParent;
    bool hasPrevious;
    std::vector<bool> continues; // by level: a line runs on below this row (a later sibling)
};

void paintTree(HWND hwnd, HDC hdc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int shown = (client.bottom + kRowHeight - 1) / kRowHeight;
    std::vector<PaintRow> rows;
    DWORD style = 0;
    int indent = 19;
    const bool focused = GetFocus() == hwnd;
    withTree(hwnd, 0, [&](TreeState& t, Window& w) {
        style = w.style;
        indent = t.indent;
        const std::vector<Row> all = layoutRows(t);
        const bool showSelection = focused || (style & TVS_SHOWSELALWAYS);
        for (size_t i = t.top; i < all.size() && static_cast<int>(i - t.top) < shown; ++i) {
            const uintptr_t id = all[i].id;
            const TreeNode& node = t.nodes.at(id);
            PaintRow r;
            r.text = node.text;
            r.depth = all[i].depth;
            r.children = !node.children.empty();
            r.expanded = (node.state & TVIS_EXPANDED) != 0;
            r.highlighted = t.drop == id || (t.drop == 0 && t.caret == id && showSelection);
            r.hasParent = node.parent != 0;
            const std::vector<uintptr_t>& siblings = siblingsOf(t, node.parent);
            r.hasPrevious = siblings.front() != id;
            r.continues.assign(static_cast<size_t>(r.depth) + 1, false);
            int d = r.depth;
            for (uintptr_t a = id; a != 0; a = t.nodes.at(a).parent, --d) {
                const std::vector<uintptr_t>& s = siblingsOf(t, t.nodes.at(a).parent);
                r.continues[static_cast<size_t>(d)] = s.back() != a;
            }
            rows.push_back(std::move(r));
        }
        return 0;
    });

    FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font != nullptr ? SelectObject(hdc, font) : nullptr;
    SetBkMode(hdc, TRANSPARENT);
    const bool lines = (style & TVS_HASLINES) != 0;
    const bool buttons = (style & TVS_HASBUTTONS) != 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const PaintRow& r = rows[i];
        const int top = static_cast<int>(i) * kRowHeight;
        const int middle = top + kRowHeight / 2;
        const int level = levelOf(style, r.depth);
        const int centre = (level - 1) * indent + indent / 2;
        if (lines && level > 0) {
            // Lines of the ancestors that have later siblings, then this item's own joint.
            for (int d = 0; d < r.depth; ++d) {
                if (r.continues[static_cast<size_t>(d)]) {
                    const int x = (levelOf(style, d) - 1) * indent + indent / 2;
                    if (levelOf(style, d) > 0)
                        dottedLine(hdc, x, top, x, top + kRowHeight - 1);
                }
            }
            dottedLine(hdc, centre, r.hasParent || r.hasPrevious ? top : middle, centre,
                       r.continues[static_cast<size_t>(r.depth)] ? top + kRowHeight - 1 : middle);
            dottedLine(hdc, centre, middle, level * indent - 1, middle);
        }
        if (buttons && r.children && level > 0) {
            RECT box{centre - kBoxSide / 2, middle - kBoxSide / 2, centre - kBoxSide / 2 + kBoxSide,
                     middle - kBoxSide / 2 + kBoxSide};
            FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
            FrameRect(hdc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
            RECT minus{box.left + 2, middle, box.right - 2, middle + 1};
            FillRect(hdc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
            if (!r.expanded) {
                RECT bar{centre, box.top + 2, centre + 1, box.bottom - 2};
                FillRect(hdc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        }
        const int left = level * indent + 2;
        SIZE extent{};
        GetTextExtentPoint32A(hdc, r.text.c_str(), static_cast<int>(r.text.size()), &extent);
        if (r.highlighted) {
            RECT label{left, top, left + extent.cx + 6, top + kRowHeight};
            FillRect(hdc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        SetTextColor(hdc, GetSysColor(r.highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        TextOutA(hdc, left + 2, top + 1, r.text.c_str(), static_cast<int>(r.text.size()));
    }
    if (oldFont != nullptr)
        SelectObject(hdc, oldFont);
}

void keyDown(HWND hwnd, UINT key) {
    const HTREEITEM caret = nextItem(hwnd, TVGN_CARET, nullptr);
    if (caret == nullptr) {
        if (key == VK_UP || key == VK_DOWN)
            selectCaret(hwnd, idOf(nextItem(hwnd, TVGN_FIRSTVISIBLE, nullptr)), TVC_BYKEYBOARD);
        return;
    }
    TVITEMA item{};
    item.mask = TVIF_STATE | TVIF_CHILDREN;
    item.stateMask = TVIS_EXPANDED;
    withTree(hwnd, 0, [&](TreeState& t, Window&) {
        fillItem(t, idOf(caret), &item);
        return 0;
    });
    const bool open = (item.state & TVIS_EXPANDED) != 0 && item.cChildren != 0;
    HTREEITEM to = nullptr;
    if (key == VK_UP) {
        to = nextItem(hwnd, TVGN_PREVIOUSVISIBLE, caret);
    } else if (key == VK_DOWN) {
        to = nextItem(hwnd, TVGN_NEXTVISIBLE, caret);
    } else if (key == VK_LEFT) {
        if (open)
            expand(hwnd, idOf(caret), TVE_COLLAPSE);
        else
            to = nextItem(hwnd, TVGN_PARENT, caret);
    } else if (key == VK_RIGHT && item.cChildren != 0) {
        if (open)
            to = nextItem(hwnd, TVGN_CHILD, caret);
        else
            expand(hwnd, idOf(caret), TVE_EXPAND);
    }
    if (to != nullptr)
        selectCaret(hwnd, idOf(to), TVC_BYKEYBOARD);
}

} // namespace

namespace sdui {

LRESULT treeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TVM_INSERTITEMA:
        return reinterpret_cast<LRESULT>(insertItem(hwnd, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam)));
    case TVM_DELETEITEM:
        return deleteItem(hwnd, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND:
        return expand(hwnd, idOf(reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam)) ? TRUE
                                                                                                  : FALSE;
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(
            nextItem(hwnd, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM:
        return selectItem(hwnd, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETITEMA:
    case TVM_SETITEMA: {
        auto* item = reinterpret_cast<TVITEMA*>(lParam);
        if (item == nullptr)
            return FALSE;
        const bool done = withTree(hwnd, false, [&](TreeState& t, Window&) {
            auto it = t.nodes.find(idOf(item->hItem));
            if (it == t.nodes.end())
                return false;
            if (msg == TVM_GETITEMA)
                fillItem(t, it->first, item);
            else
                storeItem(it->second, *item);
            return true;
        });
        if (done && msg == TVM_SETITEMA)
            refresh(hwnd);
        return done ? TRUE : FALSE;
    }
    case TVM_GETITEMSTATE: {
        TVITEMA item{};
        item.mask = TVIF_STATE;
        item.stateMask = static_cast<UINT>(lParam);
        withTree(hwnd, 0, [&](TreeState& t, Window&) {
            if (t.nodes.count(static_cast<uintptr_t>(wParam)) != 0)
                fillItem(t, static_cast<uintptr_t>(wParam), &item);
            return 0;
        });
        return item.state;
    }
    case TVM_GETCOUNT:
        return withTree(hwnd, LRESULT{0},
                        [](TreeState& t, Window&) { return static_cast<LRESULT>(t.nodes.size()); });
    case TVM_GETINDENT:
        return withTree(hwnd, LRESULT{0},
                        [](TreeState& t, Window&) { return static_cast<LRESULT>(t.indent); });
    case TVM_SETINDENT:
        withTree(hwnd, 0, [&](TreeState& t, Window&) {
            t.indent = std::clamp(static_cast<int>(wParam), kBoxSide + 4, 200);
            return 0;
        });
        refresh(hwnd);
        return 0;
    case TVM_GETITEMHEIGHT:
        return kRowHeight;
    case TVM_GETVISIBLECOUNT:
        return visibleCount(hwnd);
    case TVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (rect == nullptr)
            return FALSE;
        HTREEITEM item = nullptr;
        std::memcpy(&item, rect, sizeof item);
        return itemRect(hwnd, item, wParam != 0, rect);
    }
    case TVM_HITTEST:
        return reinterpret_cast<LRESULT>(hitTest(hwnd, reinterpret_cast<TVHITTESTINFO*>(lParam)));
    case TVM_ENSUREVISIBLE: {
        const bool known = withTree(hwnd, false, [&](TreeState& t, Window&) {
            const uintptr_t id = static_cast<uintptr_t>(lParam);
            if (t.nodes.count(id) == 0)
                return false;
            ensureVisible(t, id, visibleCount(hwnd));
            return true;
        });
        if (known)
            refresh(hwnd);
        return known ? TRUE : FALSE;
    }
    case WM_SETREDRAW:
        withTree(hwnd, 0, [&](TreeState& t, Window&) {
            t.redraw = wParam != 0;
            return 0;
        });
        refresh(hwnd);
        return 0;
    case WM_PAINT:
        if (wParam != 0) {
            // Painting into a DC of the caller's (a subclass that draws over the rows).
            paintTree(hwnd, reinterpret_cast<HDC>(wParam));
        } else {
            PAINTSTRUCT ps;
            if (HDC hdc = BeginPaint(hwnd, &ps)) {
                paintTree(hwnd, hdc);
                EndPaint(hwnd, &ps);
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        TVHITTESTINFO hit{};
        hit.pt = POINT{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                       static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
        if (hitTest(hwnd, &hit) == nullptr)
            return 0;
        if (hit.flags == TVHT_ONITEMBUTTON || (msg == WM_LBUTTONDBLCLK && hit.flags == TVHT_ONITEMLABEL))
            expand(hwnd, idOf(hit.hItem), TVE_TOGGLE);
        else if (hit.flags == TVHT_ONITEMLABEL || hit.flags == TVHT_ONITEMINDENT)
            selectCaret(hwnd, idOf(hit.hItem), TVC_BYMOUSE);
        return 0;
    }
    case WM_KEYDOWN:
        keyDown(hwnd, static_cast<UINT>(wParam));
        return 0;
    case WM_VSCROLL:
        scrollRows(hwnd, LOWORD(wParam));
        return 0;
    case WM_SIZE:
        refresh(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace sdui
