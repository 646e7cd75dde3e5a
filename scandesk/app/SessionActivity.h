#pragma once
// What the main window has under way while a source is enabled: a save, the event hand-overs to the
// source (its handlers may run loops whose messages come back to the window, so hand-overs nest), and
// the application's modal windows (a save's question may open while another waits). Each changes only
// through its guard, for the guard's scope; the window asks what it may do by named questions.

class SessionActivity {
public:
    enum class Question {
        Saving,          ///< a save runs; a transfer the source announces meanwhile starts none
        InSource,        ///< an event is being handed to the source
        ModalWindowOpen, ///< a modal window of the application waits
        Free,            ///< no save, no hand-over under way and no modal window: a close sequence may run
    };
    bool Says(Question question) const {
        switch (question) {
        case Question::Saving:
            return m_saving;
        case Question::InSource:
            return m_inSource > 0;
        case Question::ModalWindowOpen:
            return m_modalWindows > 0;
        case Question::Free:
            // A save's message boxes run loops of their own, in which a close could otherwise
            // start under the save, which then goes on with a source that is gone.
            return !m_saving && m_inSource == 0 && m_modalWindows == 0;
        }
        return false;
    }

    /// A save under way for the guard's scope; a save is never started inside another.
    class SaveUnderWay {
    public:
        explicit SaveUnderWay(SessionActivity& activity) : m_activity(activity) {
            m_activity.m_saving = true;
        }
        ~SaveUnderWay() { m_activity.m_saving = false; }
        SaveUnderWay(const SaveUnderWay&) = delete;
        SaveUnderWay& operator=(const SaveUnderWay&) = delete;

    private:
        SessionActivity& m_activity;
    };
    /// An event handed to the source for the guard's scope.
    class SourceCall {
    public:
        explicit SourceCall(SessionActivity& activity) : m_activity(activity) { ++m_activity.m_inSource; }
        ~SourceCall() { --m_activity.m_inSource; }
        SourceCall(const SourceCall&) = delete;
        SourceCall& operator=(const SourceCall&) = delete;

    private:
        SessionActivity& m_activity;
    };
    /// A modal window of the application open for the guard's scope.
    class ModalWindowOpen {
    public:
        explicit ModalWindowOpen(SessionActivity& activity) : m_activity(activity) {
            ++m_activity.m_modalWindows;
        }
        ~ModalWindowOpen() { --m_activity.m_modalWindows; }
        ModalWindowOpen(const ModalWindowOpen&) = delete;
        ModalWindowOpen& operator=(const ModalWindowOpen&) = delete;

    private:
        SessionActivity& m_activity;
    };

private:
    bool m_saving = false;
    int m_inSource = 0;
    int m_modalWindows = 0;
};
