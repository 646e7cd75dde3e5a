#pragma once
// The C interface of libplatform_sdl.so, the one part of the platform that uses SDL2: real
// windows on a display, each showing a picture of 0x00RRGGBB pixels, and the person's input
// read back as events already in the window system's terms (virtual-key codes, UTF-8 text).
// The window system loads the library with dlopen only when it is asked to show its windows and a
// display is there, so programs without a display never load SDL.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum SdPresenterEventKind {
    SD_PRESENTER_NONE = 0,
    SD_PRESENTER_MOUSE_MOVE = 1,
    SD_PRESENTER_BUTTON_DOWN = 2,
    SD_PRESENTER_BUTTON_UP = 3,
    SD_PRESENTER_WHEEL = 4,
    SD_PRESENTER_KEY_DOWN = 5,
    SD_PRESENTER_KEY_UP = 6,
    SD_PRESENTER_TEXT = 7,
    SD_PRESENTER_CLOSE = 8,
    SD_PRESENTER_FOCUS = 9,
    SD_PRESENTER_MOVED = 10 // x, y: the window's new place on the screen
};

/// Modifier bits of an event.
enum { SD_PRESENTER_SHIFT = 1, SD_PRESENTER_CONTROL = 2, SD_PRESENTER_ALT = 4 };

struct SdPresenterEvent {
    int kind;
    uint32_t window; // the id the window was made with
    int x, y;        // pointer in the window's pixels (mouse and wheel events)
    int button;      // 1 left, 2 middle, 3 right
    int clicks;      // 2 for the second press of a double click
    int wheel;       // notches, away from the person positive
    unsigned virtualKey;
    unsigned modifiers;
    char text[32]; // UTF-8, null-terminated
    int repeat;    // 1: a key going down again while held (the display repeats it), not a press
};

/// Opens the display; 0 when there is none to use.
int sdPresenterStart(void);
void sdPresenterStop(void);
/// Makes a hidden window of this id at a screen place; `framed` 0 makes it without decoration
/// (menus and other pop-ups). 0 when it cannot be made.
int sdPresenterCreate(uint32_t id, const char* title, int x, int y, int width, int height, int framed);
void sdPresenterSetTitle(uint32_t id, const char* title);
void sdPresenterPlace(uint32_t id, int x, int y, int width, int height);
/// Shows the window with this picture (width * height pixels, rows top down), raising it when it
/// was hidden.
void sdPresenterShow(uint32_t id, const uint32_t* pixels, int width, int height);
/// Shows the part [left, right) x [top, bottom) of the picture, the rest as it was; the whole
/// picture when the window shows another size or is hidden.
void sdPresenterShowPart(uint32_t id, const uint32_t* pixels, int width, int height, int left, int top,
                         int right, int bottom);
void sdPresenterHide(uint32_t id);
void sdPresenterRaise(uint32_t id);
/// Raises a framed window and gives it the keyboard, as a desktop does for the window that becomes
/// active: without a desktop the keyboard would stay with a window that went.
void sdPresenterActivate(uint32_t id);
/// Stacks the window just below the window of id `above` (a window the modal dialog in front
/// covers, under that dialog): a desktop is asked as a pager asks it, since a desktop keeps a
/// program's own raise of a dialog within its rules for the dialog's owners.
void sdPresenterStackBelow(uint32_t id, uint32_t above);
/// 1 when the window is in view on the display: mapped, neither minimised nor on another workspace.
int sdPresenterViewable(uint32_t id);
/// The first display's bounds and its usable part (without panels), in screen pixels; 0 when the
/// display cannot be opened.
int sdPresenterDisplayArea(int* x, int* y, int* width, int* height, int* usableX, int* usableY,
                           int* usableWidth, int* usableHeight);
/// Gives the window the keyboard (after a pop-up that had it went).
void sdPresenterFocus(uint32_t id);
void sdPresenterDestroy(uint32_t id);
/// How many errors of the display the library passed over as about windows that went, and how
/// many it reported (see XErrors.h), since the process began.
void sdPresenterXErrors(unsigned long* passedOver, unsigned long* reported);
/// Takes the next event; 0 when none is waiting.
int sdPresenterPoll(struct SdPresenterEvent* event);
/// 1 once the display went away (its connection broke): the library lets go of it at the next
/// poll, makes no further call on it and shows nothing from then on.
int sdPresenterLost(void);
/// Makes the window belong to the window of id `owner` (0: to none), as a dialog belongs to the
/// window that opened it: a desktop keeps it above its owner, with it in one entry of its task
/// list, and hides it with it; `modal` says the owner takes no input while it is up.
void sdPresenterSetOwner(uint32_t id, uint32_t owner, int modal);
/// Calls `wake(context)` from a thread of the library's own when the display has input for the
/// program after a poll found none, once until the next poll finds none again; the program's loop
/// can then wait for its messages rather than look at the display at short intervals. 0 when the
/// display gives no way to wait for its input (`wake` is not called then).
int sdPresenterWakeOnInput(void (*wake)(void* context), void* context);

#ifdef __cplusplus
}
#endif
