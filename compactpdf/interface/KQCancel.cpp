#include "compactpdf/interface/KQCancel.h"

#include "platform/sync/sync.h"

#include <mutex>

namespace kqcancel {

const char* const kDetail = "キャンセルのシグナルを受け取っている";

namespace {

struct CancelEvent {
    std::mutex lock; // keeps a signal from another thread off an event being closed
    HANDLE event = nullptr;
};

CancelEvent& cancel_event() {
    static CancelEvent e;
    return e;
}

/// Closes the event of c, whose lock the caller holds.
void close_held(CancelEvent& c) {
    if (c.event != nullptr) {
        CloseHandle(c.event);
        c.event = nullptr;
    }
}

} // namespace

bool create_event() {
    CancelEvent& c = cancel_event();
    std::lock_guard<std::mutex> hold(c.lock);
    close_held(c);
    c.event = CreateEventA(nullptr, TRUE, FALSE, nullptr); // manual reset, made not signalled
    return c.event != nullptr;
}

void signal_event() {
    CancelEvent& c = cancel_event();
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.event != nullptr) {
        SetEvent(c.event);
    }
}

void close_event() {
    CancelEvent& c = cancel_event();
    std::lock_guard<std::mutex> hold(c.lock);
    close_held(c);
}

bool is_cancelled() {
    CancelEvent& c = cancel_event();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.event != nullptr && WaitForSingleObject(c.event, 0) == WAIT_OBJECT_0;
}

} // namespace kqcancel
