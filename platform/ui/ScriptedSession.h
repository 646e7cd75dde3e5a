#pragma once
// A scripted session: the steps of the person at the screen, read from a small text file and
// played by the scripted user, so that a whole program runs without a display.
//
// One step a line; words are separated by blanks, "double quotes" hold blanks and \" or \\ ;
// '#' starts a comment line. Controls are named by their text as shown (the '&' of a mnemonic
// left out) or by "#ID", their control id.
//
//   window CAPTION        wait for the modal dialog or visible top-level window of this caption;
//                         the steps below act on it
//   menu TEXT             pick the menu-bar command of this text (no '&', no accelerator text)
//   click CONTROL         click a button (or a notifying static)
//   type CONTROL TEXT     replace the text of an edit
//   choose CONTROL ITEM   choose the entry of this text in a combo box, list box or tab control
//   file PATH [FILTER] [tick CONTROL]... [untick CONTROL]... [picture FILE]
//                         answer the next file dialog with this path (and 1-based filter): type
//                         the name, choose the type, tick or untick the dialog's check boxes so
//                         named and press the button; with "picture FILE" (last), save a PNG
//                         picture of the dialog just before the button is pressed
//   cancel-file           cancel the next file dialog
//   answer BUTTON         answer the next message box that offers ok, cancel, yes, no, abort,
//                         retry or ignore
//   picture FILE          save a PNG picture of the window as drawn, once it takes input
//   close                 press the window's close box
//
// A step whose window or control is not there yet (or disabled) is tried again whenever the
// program goes idle. When it still cannot act after the step time (60 s unless set), the session
// fails: the reason goes to standard error with the file's line, the innermost dialog is
// cancelled (or the message loop is left), and failed() answers true.

#include <string>
#include <vector>

namespace sdui {

struct SessionStep {
    int line = 0;
    std::vector<std::string> words; // the command word, then its arguments
};

class ScriptedSession {
public:
    ScriptedSession() = delete;

    /// Reads a session file. False with `error` ("FILE:LINE: reason") on an unknown command, a
    /// wrong number of arguments, an open quote or a file that cannot be read.
    static bool parse(const std::string& text, const std::string& name, std::vector<SessionStep>* steps,
                      std::string* error);
    static bool load(const std::string& path, std::vector<SessionStep>* steps, std::string* error);

    /// Queues the steps with the scripted user; they start at the next idle moment.
    /// `name` (the file's) heads the reason of a failure.
    static void start(std::vector<SessionStep> steps, const std::string& name, int stepTimeoutMs = 60000);
    /// Loads and starts the session named by the environment variable SD_SCRIPTED_SESSION, once a
    /// process; a bad file is reported on standard error and the program's loop is left with 2.
    static void startFromEnvironment();

    /// True once a step failed; the reason of the first failure.
    static bool failed();
    static std::string failure();
    /// True once every step has run.
    static bool finished();
};

} // namespace sdui
