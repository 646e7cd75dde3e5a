// Clip regions: rectangles kept by device contexts, drawing staying inside them.

#include "platform/ui/gdi.h"

#include "platform/ui/Gdi_internal.h"

#include <algorithm>
#include <mutex>
#include <utility>

using namespace sdgdi;

extern "C" {
// Corners may come in any order: (10, 8, 2, 4) is kept as left 2, top 4, right 10, bottom 8.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object o;
    o.kind = Kind::Region;
    // A region is normalised; an empty one has all four edges 0.
    o.region =
        RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    // Zeroing all edges when either side is empty lets SelectClipRgn recognise an empty region by
    // its width alone.
    if (o.region.left == o.region.right || o.region.top == o.region.bottom)
        o.region = RECT{0, 0, 0, 0};
    return reinterpret_cast<HRGN>(addObject(std::move(o)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect != nullptr ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

// A null region removes clipping, while an empty one stays in force with no area. A handle that is
// no region leaves the previous clip in place.
int SelectClipRgn(HDC hdc, HRGN region) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return RGN_ERROR;
    if (region == nullptr) {
        d->clipped = false;
        return SIMPLEREGION;
    }
    const Object* o = object(reinterpret_cast<HGDIOBJ>(region));
    if (o == nullptr || o->kind != Kind::Region)
        return RGN_ERROR;
    // The DC keeps a copy: the region may be deleted at once.
    d->clipped = true;
    d->clip = o->region;
    return o->region.right > o->region.left ? SIMPLEREGION : NULLREGION;
}

// Intersects the surface with the clip: a 100 x 50 surface clipped to (80, 10, 200, 40) gives (80,
// 10, 100, 40).
int GetClipBox(HDC hdc, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    Bitmap* b = surface(d);
    if (b == nullptr || rect == nullptr)
        return RGN_ERROR;
    RECT box{0, 0, b->width, b->height};
    if (d->clipped) {
        box = RECT{std::max(box.left, d->clip.left), std::max(box.top, d->clip.top),
                   std::min(box.right, d->clip.right), std::min(box.bottom, d->clip.bottom)};
        // A clip lying wholly outside gives crossed edges, such as left 120 and right 100; these
        // become the empty box, which the width test below reports as NULLREGION.
        if (box.right <= box.left || box.bottom <= box.top)
            box = RECT{0, 0, 0, 0};
    }
    *rect = box;
    return box.right > box.left ? SIMPLEREGION : NULLREGION;
}

} // extern "C"
