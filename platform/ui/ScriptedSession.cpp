// The scripted session: each step is queued with the scripted user as an idle step; a step that
// cannot act yet queues itself again until its time is up, and a step that acted queues the next.

#include "platform/ui/ScriptedSession.h"

#include "platform/ui/Desktop_internal.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace sdui {
namespace {

// A step's name and how many words may follow it. parse holds every step to these limits, which
// lets resolve index the words without checking their number.
struct Command {
    const char* name;
    size_t minArgs;
    size_t maxArgs;
};

// Each name needs its branch in resolve: one without a branch would fall through to the last
// `else` there and run as "choose".
constexpr Command kCommands[] = {
    {"window", 1, 1}, {"menu", 1, 1},        {"click", 1, 1},  {"type", 2, 2},    {"choose", 2, 2},
    {"file", 1, 16},  {"cancel-file", 0, 0}, {"answer", 1, 1}, {"picture", 1, 1}, {"close", 0, 0},
};

constexpr struct {
    const char* word;
    int id;
} kAnswers[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},      {"no", IDNO},
                {"abort", IDABORT}, {"retry", IDRETRY},   {"ignore", IDIGNORE}};

// The button's id for a word of an "answer" step, matched with its case. 0 can stand for "no such
// word" because no button in the table has that id.
int answerId(const std::string& word) {
    for (const auto& a : kAnswers) {
        if (word == a.word)
            return a.id;
    }
    return 0;
}

// The one session of the process. `current` is the window the last "window" step found, and later
// steps act on it; `failure` keeps the message of the first step that failed.
struct Session {
    std::mutex mutex;
    std::vector<SessionStep> steps;
    std::string name;
    int timeoutMs = 60000;
    HWND current = nullptr;
    bool failed = false;
    bool finished = false;
    std::string failure;
};

// Made at first use and never deleted, so it outlives the static objects destroyed at the
// program's end.
Session& session() {
    static Session* s = new Session();
    return *s;
}

/// The command id of the menu item shown as `name`, searched through the submenus.
UINT findMenuCommand(HMENU menu, const std::string& name) {
    // Goes depth first, and the first match wins. 0 means none was found, also when the count is
    // -1 for a menu that cannot be read, as the loop then does not run.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (UINT id = findMenuCommand(sub, name))
                return id;
            // An item that opens a submenu has no command to choose, so its own title is not
            // compared.
            continue;
        }
        char text[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (ScriptedUser::shownText(text) == name)
            return GetMenuItemID(menu, i);
    }
    return 0;
}

// There is no value for failure: a step that cannot act yet is tried again by runStep until its
// deadline, and the last `why` then becomes the failure's reason.
enum class Outcome { Ready, NotYet };

// Declared ahead because resolve hands out a callback that calls it.
void fail(const SessionStep& step, const std::string& why, HWND modal);

/// What a file step says after its path: "file PATH [FILTER] [tick|untick CONTROL]...
/// [picture FILE]".
struct FileStep {
    // 0 when the step names no filter; the filters given count from 1.
    int filterIndex = 0;
    std::vector<std::pair<std::string, bool>> checks;
    std::string picture;
};

/// Reads the words of a file step; false with the reason when they do not fit.
bool parseFileStep(const std::vector<std::string>& w, FileStep* out, std::string* error) {
    // Skips the step's name and the path. In "file a.txt 2 tick Backup picture p.png" the filter
    // is word 2, the pairs start at words 3 and 5, and the loop ends at 7.
    size_t i = 2;
    const auto isKeyword = [](const std::string& word) {
        return word == "picture" || word == "tick" || word == "untick";
    };
    // The filter: a number, or whatever word stands alone after the path.
    if (i < w.size() && !isKeyword(w[i]) &&
        (i + 1 == w.size() || (!w[i].empty() && w[i][0] >= '0' && w[i][0] <= '9'))) {
        // A last word standing alone is taken as a filter even if it is no number, so "file a.txt
        // all" is told that a number is needed. Followed by more words, "all" falls to the loop
        // below and gets its message about keywords.
        const std::string& filter = w[i];
        // At most three digits, from 1 to 999, so atoi cannot overflow; "0" is refused because 0
        // means no filter.
        if (filter.empty() || filter.size() > 3 ||
            filter.find_first_not_of("0123456789") != std::string::npos || std::atoi(filter.c_str()) < 1) {
            *error = "file filter \"" + filter + "\" is not a number from 1";
            return false;
        }
        out->filterIndex = std::atoi(filter.c_str());
        ++i;
    }
    for (; i < w.size(); i += 2) {
        const std::string& keyword = w[i];
        // The picture comes last: once it has its file name, any further word is an error.
        if (!out->picture.empty()) {
            *error = "file: \"" + keyword + "\" after the picture's file name";
            return false;
        }
        if (!isKeyword(keyword)) {
            *error = "file: \"" + keyword + "\" where \"picture\", \"tick\" or \"untick\" was expected";
            return false;
        }
        if (i + 1 >= w.size()) {
            *error = keyword == "picture" ? "file: \"picture\" is not followed by the picture's file name"
                                          : "file: \"" + keyword + "\" is not followed by a check box";
            return false;
        }
        if (keyword == "picture")
            out->picture = w[i + 1];
        else
            out->checks.emplace_back(w[i + 1], keyword == "tick");
    }
    return true;
}

/// A window that takes a person's input: visible, itself and its parents up to its top-level
/// window enabled.
bool takesInput(HWND hwnd) {
    return IsWindowVisible(hwnd) && acceptsInput(hwnd);
}

/// Finds what a step acts on; NotYet (with `why`) when its window or control is not there or not
/// usable yet. The action itself is left in `perform`: it runs after the next step is queued, so
/// that a dialog the action opens meets the next step in its own loop.
Outcome resolve(const SessionStep& step, HWND modal, std::function<bool()>* perform, std::string* why) {
    const std::vector<std::string>& w = step.words;
    const std::string& command = w[0];
    // "window", "file", "cancel-file", "answer" and "picture" do their work in here and leave
    // `perform` as it is; the others only look, and leave their action to it.
    Session& s = session();
    *perform = [] { return true; };
    if (command == "window") {
        HWND found = nullptr;
        // The modal dialog is tried first, by its whole title, and then the thread's other
        // windows.
        if (modal != nullptr && windowText(modal) == w[1]) {
            found = modal;
        } else {
            HWND top = findLocalWindow(nullptr, w[1].c_str());
            if (top != nullptr && IsWindowVisible(top))
                found = top;
        }
        if (found == nullptr) {
            *why = "no window \"" + w[1] + "\" appeared";
            return Outcome::NotYet;
        }
        // Set only on success, so a "window" step still waiting leaves the earlier window in
        // place.
        s.current = found;
        return Outcome::Ready;
    }
    // The answer is left with ScriptedUser and the step is done at once; it does not wait for a
    // dialog to be there. The same holds for "cancel-file" and "answer".
    if (command == "file") {
        FileStep options;
        std::string error;
        parseFileStep(w, &options, &error); // checked when the session was read
        FileDialogAnswer answer;
        answer.path = w[1];
        answer.filterIndex = options.filterIndex;
        answer.checks = std::move(options.checks);
        const std::string picture = options.picture;
        if (!picture.empty()) {
            // Drawn with the name typed and the type chosen, just before the button is pressed.
            answer.whenFilled = [step, picture](HWND dialog) {
                std::string error;
                if (saveWindowPicture(dialog, picture, &error))
                    return true;
                fail(step, error, dialog);
                return false;
            };
        }
        ScriptedUser::answerNextFileDialog(std::move(answer));
        return Outcome::Ready;
    }
    if (command == "cancel-file") {
        ScriptedUser::cancelNextFileDialog();
        return Outcome::Ready;
    }
    if (command == "answer") {
        ScriptedUser::answerNextMessageBox(answerId(w[1]));
        return Outcome::Ready;
    }
    // start clears the window, so the steps from here on need a "window" step before them.
    HWND window = s.current;
    if (window == nullptr || !IsWindow(window)) {
        *why = "the window of the steps above is gone";
        return Outcome::NotYet;
    }
    if (command == "picture") {
        // A window at work (disabled while a page comes in) is drawn once it is the person's again.
        if (!takesInput(window)) {
            *why = "the window stays busy";
            return Outcome::NotYet;
        }
        std::string error;
        // Saved here and not in `perform`, so a save that fails is tried again until the time is
        // up; a `perform` that is refused fails the session at once.
        if (!saveWindowPicture(window, w[1], &error)) {
            *why = error;
            return Outcome::NotYet;
        }
        return Outcome::Ready;
    }
    if (command == "close") {
        if (!takesInput(window)) {
            *why = "the window does not take input";
            return Outcome::NotYet;
        }
        *perform = [window] { return ScriptedUser::closeWindow(window); };
        return Outcome::Ready;
    }
    if (command == "menu") {
        HMENU bar = GetMenu(window);
        const UINT id = bar != nullptr ? findMenuCommand(bar, w[1]) : 0;
        const UINT state = id != 0 ? GetMenuState(bar, id, MF_BYCOMMAND) : static_cast<UINT>(-1);
        // GetMenuState answers -1 for an item it does not find, and that has every bit set, so it
        // is tested apart from the grayed and disabled bits. A grayed command is waited for, as
        // the program may enable it later.
        if (id == 0 || state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) != 0 ||
            !takesInput(window)) {
            *why = "no usable menu command \"" + w[1] + "\"";
            return Outcome::NotYet;
        }
        *perform = [window, id] { return ScriptedUser::chooseMenuCommand(window, id); };
        return Outcome::Ready;
    }
    // The steps left, "click", "type" and "choose", name a control by their first argument.
    HWND control = ScriptedUser::findControl(window, w[1]);
    if (control == nullptr || !takesInput(control)) {
        *why = "no usable control \"" + w[1] + "\" in \"" + windowText(window) + "\"";
        if (control != nullptr)
            *why += " (it is disabled)";
        return Outcome::NotYet;
    }
    if (command == "click") {
        *perform = [control] { return ScriptedUser::click(control); };
    } else if (command == "type") {
        // Copied for the lambda, which runs once `step` and its words may be gone.
        const std::string text = w[2];
        *perform = [control, text] {
            // Selecting everything first makes the typed text replace what the control holds;
            // nothing is typed when the selection is refused.
            return ScriptedUser::selectAll(control) && ScriptedUser::type(control, text);
        };
    } else {
        const std::string item = w[2];
        *perform = [control, item] { return ScriptedUser::choose(control, item); };
    }
    return Outcome::Ready;
}

// Ends the session with the reason, given as the session's name, the line and the step, as in
// "demo.txt:12: click: ...". Only the first failure is kept and printed; a later call returns at
// once.
void fail(const SessionStep& step, const std::string& why, HWND modal) {
    Session& s = session();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.failed)
            return;
        s.failed = true;
        s.failure = s.name + ":" + std::to_string(step.line) + ": " + step.words[0] + ": " + why;
    }
    // The lock above must be released by now: failure() takes the same mutex, which a thread
    // cannot lock twice.
    std::fprintf(stderr, "scripted session %s\n", ScriptedSession::failure().c_str());
    // What the person saw, to tell why the step could not act.
    for (const TranscriptEntry& e : ScriptedUser::transcript()) {
        if (e.kind == TranscriptEntry::Kind::MessageBox)
            std::fprintf(stderr, "  message box \"%s\": %s\n", e.caption.c_str(), e.text.c_str());
    }
    for (const std::shared_ptr<Window>& w : WindowSystem::get().all()) {
        if ((w->style & WS_CHILD) == 0 && IsWindowVisible(w->hwnd))
            std::fprintf(stderr, "  window shown: \"%s\"%s\n", windowText(w->hwnd).c_str(),
                         acceptsInput(w->hwnd) ? "" : " (disabled)");
    }
    std::fflush(stderr);
    // Give up as a person would: cancel the dialog on the screen and leave the program.
    if (modal != nullptr && IsWindow(modal))
        EndDialog(modal, IDCANCEL);
    // The quit code 1 marks a step that failed; startFromEnvironment quits with 2 when the session
    // cannot be read.
    PostQuitMessage(1);
}

// Declared ahead because runStep and queueStep call each other.
void queueStep(size_t index, std::chrono::steady_clock::time_point deadline);

// Makes one attempt at step `index` and then queues either the next step or the same one again.
// `modal` is the dialog given for this idle moment, so each attempt sees the current one.
void runStep(size_t index, std::chrono::steady_clock::time_point deadline, HWND modal) {
    Session& s = session();
    SessionStep step;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // An attempt queued before the session failed ends here and queues nothing more.
        if (s.failed)
            return;
        if (index >= s.steps.size()) {
            s.finished = true;
            return;
        }
        // Copied under the lock, because the step is used long after it is released.
        step = s.steps[index];
    }
    std::string why;
    std::function<bool()> perform;
    if (resolve(step, modal, &perform, &why) == Outcome::Ready) {
        int timeoutMs = 0;
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            timeoutMs = s.timeoutMs;
            last = index + 1 >= s.steps.size();
            // Set before the action runs, since a last step such as "close" may end the program's
            // loop before control comes back here.
            s.finished = last;
        }
        // Queued before the action, which may open a dialog and not return until that dialog
        // closes. The next step's time therefore starts now and includes the time the action
        // takes.
        if (!last)
            queueStep(index + 1, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
        if (!perform()) {
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                // Takes back the early mark above: a refused last step has not finished the
                // session.
                s.finished = false;
            }
            fail(step, "the action was refused", modal);
        }
        return;
    }
    // Looked at only after an attempt, so a step gets at least one try even when its time has
    // already run out.
    if (std::chrono::steady_clock::now() > deadline) {
        fail(step, why, modal);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // not yet: look again at the next idle moment
    // Keeps the same deadline, so all attempts at a step share one time limit.
    queueStep(index, deadline);
}

void queueStep(size_t index, std::chrono::steady_clock::time_point deadline) {
    ScriptedUser::whenIdleBy(deadline, [index, deadline](HWND modal) { runStep(index, deadline, modal); });
}

} // namespace

// Reads a session of one step a line and checks every step before any runs. `steps` is replaced
// only when the whole text is good, and `error` may be null.
bool ScriptedSession::parse(const std::string& text, const std::string& name, std::vector<SessionStep>* steps,
                            std::string* error) {
    std::vector<SessionStep> out;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Reads `number` by reference, so the message names the line being read, as in "demo.txt:3:
    // unknown step ...". It answers false so that callers can return it directly.
    auto bad = [&](const std::string& why) {
        if (error)
            *error = name + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, which keeps the numbers those of the text.
        ++number;
        // getline leaves the carriage return of a Windows line end, and load opens the file in
        // binary; kept, it would become part of the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        SessionStep step;
        step.line = number;
        for (size_t i = 0; i < line.size();) {
            const char c = line[i];
            if (c == ' ' || c == '\t') {
                ++i;
                continue;
            }
            // Starts a comment only where the line's first word would be; in "click #3" it belongs
            // to the argument.
            if (c == '#' && step.words.empty())
                break;
            std::string word;
            // Quotes let a word hold spaces or be empty: "" still counts as an argument.
            if (c == '"') {
                bool closed = false;
                for (++i; i < line.size(); ++i) {
                    // A backslash escapes only a quote or another backslash, so "C:\temp" stays as
                    // written. In "C:\dir\" the last quote is escaped and the word is not closed;
                    // it must end in two backslashes.
                    if (line[i] == '\\' && i + 1 < line.size() &&
                        (line[i + 1] == '"' || line[i + 1] == '\\')) {
                        word.push_back(line[++i]);
                    } else if (line[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    } else {
                        word.push_back(line[i]);
                    }
                }
                if (!closed)
                    return bad("a quote is not closed");
            } else {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                    word.push_back(line[i++]);
            }
            step.words.push_back(word);
        }
        if (step.words.empty())
            continue;
        const Command* command = nullptr;
        for (const Command& c : kCommands) {
            if (step.words[0] == c.name)
                command = &c;
        }
        if (command == nullptr)
            return bad("unknown step \"" + step.words[0] + "\"");
        const size_t args = step.words.size() - 1;
        // "type" with one argument gives "takes 2 arguments, found 1", and a bare "file" gives
        // "takes 1 to 16 arguments, found 0".
        if (args < command->minArgs || args > command->maxArgs) {
            const size_t span = command->maxArgs - command->minArgs;
            return bad("\"" + step.words[0] + "\" takes " + std::to_string(command->minArgs) +
                       (span == 0   ? ""
                        : span == 1 ? " or " + std::to_string(command->maxArgs)
                                    : " to " + std::to_string(command->maxArgs)) +
                       " arguments, found " + std::to_string(args));
        }
        // Refused now, so answerId cannot give 0 when resolve runs the step.
        if (step.words[0] == "answer" && answerId(step.words[1]) == 0) {
            return bad("\"" + step.words[1] + "\" is not a message-box button");
        }
        // Parsed only for its errors; resolve parses the words again when the step runs and
        // ignores the result there.
        if (step.words[0] == "file") {
            FileStep options;
            std::string why;
            if (!parseFileStep(step.words, &options, &why))
                return bad(why);
        }
        out.push_back(std::move(step));
    }
    *steps = std::move(out);
    return true;
}

// Reads the whole file and parses it under its path, which then opens every error message.
bool ScriptedSession::load(const std::string& path, std::vector<SessionStep>* steps, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path, steps, error);
}

// Replaces whatever session was there. A timeout of zero or less becomes 60000 ms, and an empty
// list is finished at once with nothing queued.
void ScriptedSession::start(std::vector<SessionStep> steps, const std::string& name, int stepTimeoutMs) {
    Session& s = session();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.steps = std::move(steps);
        s.name = name;
        s.timeoutMs = stepTimeoutMs > 0 ? stepTimeoutMs : 60000;
        s.current = nullptr;
        s.failed = false;
        // Asks the session's own list, because `steps` has been moved from.
        s.finished = s.steps.empty();
        s.failure.clear();
        if (s.finished)
            return;
    }
    // Idle waits for a page or a save are part of the session: only a step's own time ends it.
    ScriptedUser::setStallTimeoutMs(s.timeoutMs + 5000);
    queueStep(0, std::chrono::steady_clock::now() + std::chrono::milliseconds(s.timeoutMs));
}

void ScriptedSession::startFromEnvironment() {
    static std::once_flag once;
    // Runs once in the process: later calls do nothing, even if the first found no session or
    // could not read it.
    std::call_once(once, [] {
        const char* path = std::getenv("SD_SCRIPTED_SESSION");
        if (path == nullptr || *path == '\0')
            return;
        std::vector<SessionStep> steps;
        std::string error;
        if (!load(path, &steps, &error)) {
            std::fprintf(stderr, "scripted session %s\n", error.c_str());
            std::fflush(stderr);
            {
                // Recorded by hand, since fail needs a step and none was read; failed() and
                // failure() then answer as for a failed step.
                std::lock_guard<std::mutex> lock(session().mutex);
                session().failed = true;
                session().failure = error;
            }
            PostQuitMessage(2);
            return;
        }
        int timeoutMs = 60000;
        if (const char* seconds = std::getenv("SD_SCRIPTED_STEP_SECONDS")) {
            const int n = std::atoi(seconds);
            // Accepts 1 to 3600 seconds, so the product is at most 3600000 and fits an int. Other
            // values, and text that atoi reads as 0, leave the 60 seconds.
            if (n > 0 && n <= 3600)
                timeoutMs = n * 1000;
        }
        start(std::move(steps), path, timeoutMs);
    });
}

bool ScriptedSession::failed() {
    std::lock_guard<std::mutex> lock(session().mutex);
    return session().failed;
}

std::string ScriptedSession::failure() {
    std::lock_guard<std::mutex> lock(session().mutex);
    return session().failure;
}

// True from the moment the last step's action begins, not when it returns. A file dialog's picture
// can still fail after that and leaves this set, so a caller must ask failed() as well.
bool ScriptedSession::finished() {
    std::lock_guard<std::mutex> lock(session().mutex);
    return session().finished;
}

} // namespace sdui
