// Every test program that links the window system hands each case the scripted user as a program
// finds it at start-up: once a case has ended, however it ended, its queued steps and answers, its
// transcript and its stall time are forgotten (ScriptedUser::reset). A case that shortens the stall
// time, to see a forgotten step end its dialog, would otherwise end the loops of the cases that run
// after it in a shuffled order (a held button let go at the first pause, say), and a step or answer a
// failed case left queued would act in the next case's windows.

#include "platform/ui/ScriptedUser.h"

#include <gtest/gtest.h>

namespace {

class ScriptedUserRestore : public ::testing::EmptyTestEventListener {
    // After the case's TearDown and its fixture's destructor: the windows they close see the case's
    // own scripted user.
    void OnTestEnd(const ::testing::TestInfo&) override { sdui::ScriptedUser::reset(); }
};

// Before main: GoogleTest's own main runs the cases of every program (the listeners own this one).
[[maybe_unused]] const bool gRestoreListened = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScriptedUserRestore);
    return true;
}();

} // namespace
