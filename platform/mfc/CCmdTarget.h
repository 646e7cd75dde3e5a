#pragma once
// The root of the class library's message-handling classes and its message maps.
//
// A class that handles messages declares DECLARE_MESSAGE_MAP() and lists its handlers between
// BEGIN_MESSAGE_MAP(Class, Base) and END_MESSAGE_MAP() with the ON_* entries below. Each entry
// pairs a message (and, for commands and notifications, a code and a control id range) with a
// small typed adapter that unpacks wParam and lParam and calls the member function; the map of
// a class chains to its base's, so a search walks from the most derived class to CCmdTarget.

#include "platform/base/WinTypes.h"
#include "platform/ui/UiConstants.h"

class CCmdTarget;
class CWnd;

/// Adapter of one entry: calls the handler; answers FALSE when the handler declined the message
/// (only the _EX reflection entries can), with the handler's result in *result.
typedef BOOL (*AFX_PMSG)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;           // WM_* number; WM_COMMAND and WM_NOTIFY entries use nCode and the id range
    UINT nCode;              // notification code of WM_COMMAND / WM_NOTIFY entries
    UINT nID;                // first control id
    UINT nLastID;            // last control id
    const UINT* pRegistered; // registered message: the variable holding its number
    AFX_PMSG pfn;            // null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

/// Messages a parent reflects to the control that sent a notification.
constexpr UINT WM_REFLECT_COMMAND = WM_REFLECT_BASE + WM_COMMAND;
constexpr UINT WM_REFLECT_NOTIFY = WM_REFLECT_BASE + WM_NOTIFY;
constexpr UINT WM_REFLECT_DRAWITEM = WM_REFLECT_BASE + WM_DRAWITEM;
/// Colour messages (WM_CTLCOLOR*) reflected to the control: handler HBRUSH CtlColor(CDC*, UINT).
constexpr UINT WM_REFLECT_CTLCOLOR = WM_REFLECT_BASE + 0x0019;

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    /// Calls the handler of a WM_COMMAND code for control `id`; FALSE when the map has none.
    virtual BOOL OnCmdMsg(UINT id, int code);

    /// The first entry of this object's maps that handles the message, or null.
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();                                                            \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                                      \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                                        \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, nullptr, nullptr }                                                                         \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]};             \
    return &messageMap;                                                                                      \
    }

// Typed adapters used by the entries.
namespace afx_thunk {

template <class T, auto Fn> BOOL call_v(CCmdTarget* t, WPARAM, LPARAM, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)();
    *r = 0;
    return TRUE;
}

template <class T, auto Fn> BOOL call_b(CCmdTarget* t, WPARAM, LPARAM, LRESULT* r) {
    BOOL handled = (static_cast<T*>(t)->*Fn)();
    *r = 0;
    return handled;
}

template <class T, auto Fn> BOOL call_id(CCmdTarget* t, WPARAM w, LPARAM, LRESULT* r) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(LOWORD(w)));
    *r = 0;
    return TRUE;
}

template <class T, auto Fn> BOOL call_wl(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) {
    *r = (static_cast<T*>(t)->*Fn)(w, l);
    return TRUE;
}

template <class T, auto Fn> BOOL call_notify(CCmdTarget* t, WPARAM, LPARAM l, LRESULT* r) {
    *r = 0;
    (static_cast<T*>(t)->*Fn)(reinterpret_cast<NMHDR*>(l), r);
    return TRUE;
}

template <class T, auto Fn> BOOL call_notify_ex(CCmdTarget* t, WPARAM, LPARAM l, LRESULT* r) {
    *r = 0;
    return (static_cast<T*>(t)->*Fn)(reinterpret_cast<NMHDR*>(l), r);
}

} // namespace afx_thunk

// Commands and control notifications (WM_COMMAND).
#define ON_COMMAND(id, memberFxn)                                                                            \
    {WM_COMMAND,                                                                                             \
     0,                                                                                                      \
     static_cast<UINT>(id),                                                                                  \
     static_cast<UINT>(id),                                                                                  \
     nullptr,                                                                                                \
     &afx_thunk::call_v<ThisClass, memberFxn>},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                              \
    {WM_COMMAND,                                                                                             \
     0,                                                                                                      \
     static_cast<UINT>(id),                                                                                  \
     static_cast<UINT>(idLast),                                                                              \
     nullptr,                                                                                                \
     &afx_thunk::call_id<ThisClass, memberFxn>},
#define ON_CONTROL(code, id, memberFxn)                                                                      \
    {WM_COMMAND,                                                                                             \
     static_cast<UINT>(code),                                                                                \
     static_cast<UINT>(id),                                                                                  \
     static_cast<UINT>(id),                                                                                  \
     nullptr,                                                                                                \
     &afx_thunk::call_v<ThisClass, memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// Notifications (WM_NOTIFY): handler (NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn)                                                                       \
    {WM_NOTIFY,                                                                                              \
     static_cast<UINT>(code),                                                                                \
     static_cast<UINT>(id),                                                                                  \
     static_cast<UINT>(id),                                                                                  \
     nullptr,                                                                                                \
     &afx_thunk::call_notify<ThisClass, memberFxn>},

// Notifications reflected to the control that sent them.
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                  \
    {WM_REFLECT_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, &afx_thunk::call_v<ThisClass, memberFxn>},
/// The handler answers FALSE to let the parent handle the notification too.
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                               \
    {WM_REFLECT_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, &afx_thunk::call_b<ThisClass, memberFxn>},
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                   \
    {WM_REFLECT_NOTIFY,                                                                                      \
     static_cast<UINT>(code),                                                                                \
     0,                                                                                                      \
     0,                                                                                                      \
     nullptr,                                                                                                \
     &afx_thunk::call_notify<ThisClass, memberFxn>},
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                                \
    {WM_REFLECT_NOTIFY,                                                                                      \
     static_cast<UINT>(code),                                                                                \
     0,                                                                                                      \
     0,                                                                                                      \
     nullptr,                                                                                                \
     &afx_thunk::call_notify_ex<ThisClass, memberFxn>},
#define ON_EN_SETFOCUS_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_SETFOCUS, memberFxn)

// Any message, with the handler LRESULT (WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                                       \
    {static_cast<UINT>(message), 0, 0, 0, nullptr, &afx_thunk::call_wl<ThisClass, memberFxn>},
/// A registered message: `nMessageVariable` holds the number RegisterWindowMessageA gave.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                                   \
    {0, 0, 0, 0, &(nMessageVariable), &afx_thunk::call_wl<ThisClass, memberFxn>},
