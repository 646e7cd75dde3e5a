/*
 * Counts the asks of the job's running wait against a bound, picks the texts for its window, and
 * times a silence until it counts as slow. CommandPolled decides whether the count goes on or
 * restarts, and CountAsk adds to it and tells when it is used up. One counter serves every kind of
 * wait, so a readiness question answered first "not ready" and then "stopping" spends a single
 * allowance. Answer stands apart from that count: it reads no clock itself and works from the
 * times its caller passes.
 */
#include "netsource/core/CScanWaitPolicy.h"

#include <algorithm>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScannerHttpSession.h"
#include "netsource/core/CSourceStrings.h"

namespace {

constexpr unsigned kStoppingString = 23050;   // "スキャンを停止中です。"
constexpr unsigned kCheckPanelString = 23051; // "本体の操作パネルを確認してください。"
constexpr unsigned kAwaitingScannerString = 23061;
constexpr unsigned kScannerNotReadyString = 23062;
constexpr unsigned kNoImageDataString = 23063;
constexpr unsigned kAwaitingAnswerString = 23064; // "サーバーからの応答を待っています。"

} // namespace

std::string CScanWaitPolicy::StoppingText() {
    return CSourceStrings::Get(kStoppingString);
}

std::string CScanWaitPolicy::CheckPanelText() {
    return CSourceStrings::Get(kCheckPanelString);
}

std::string CScanWaitPolicy::WaitingText(Wait wait) {
    switch (wait) {
    case Wait::ServerJob:
    case Wait::Page:
        return CSourceStrings::Get(kAwaitingScannerString);
    case Wait::Image:
        return CSourceStrings::Get(CScannerHttpSession::kAwaitingImageString);
    case Wait::Stopping:
    // An empty text makes CScanJob::AskAgain leave the status line as it is.
    case Wait::Refused:
    case Wait::List:
        break;
    }
    return std::string();
}

std::string CScanWaitPolicy::WaitFailedText(Wait wait) {
    switch (wait) {
    case Wait::ServerJob:
    case Wait::Page:
        return CSourceStrings::Get(kScannerNotReadyString);
    case Wait::Stopping:
        return CSourceStrings::Get(kStoppingString) + "\n" + CSourceStrings::Get(kCheckPanelString);
    case Wait::Image:
        return CSourceStrings::Get(kNoImageDataString);
    case Wait::Refused:
    case Wait::List:
        break;
    }
    return std::string();
}

std::string CScanWaitPolicy::AwaitingAnswerText() {
    return CSourceStrings::Get(kAwaitingAnswerString);
}

void CScanWaitPolicy::CommandPolled(int command, bool readiness) {
    if (!readiness || command != m_nLastCommand)
        m_nAsks = 0;
    m_nLastCommand = command;
}

bool CScanWaitPolicy::CountAsk(Wait wait) {
    // The count rises before the comparison: with a bound of 10, nine calls return true and the
    // tenth returns false, so the last answer is followed by no pause.
    if (++m_nAsks < Bound(wait))
        return true;
    m_nAsks = 0;
    return false;
}

unsigned CScanWaitPolicy::Bound(Wait wait) const {
    const unsigned bound = std::max(1u, m_settings.waitAskedAtMost);
    return wait == Wait::List ? std::min(bound, kListAskedAtMost) : bound;
}

unsigned CScanWaitPolicy::ReadyPauseMs() const {
    return m_settings.retryPauseMs;
}

bool CScanWaitPolicy::Answer::TurnsSlow(Clock::time_point now) {
    if (m_bSlow || now - m_since < std::chrono::milliseconds(kSlowAnswerMs))
        return false;
    // The flag keeps later looks at the same silence from reporting it again, until Came clears
    // it.
    m_bSlow = true;
    return true;
}

bool CScanWaitPolicy::Answer::Came(Clock::time_point now) {
    m_since = now;
    const bool wasSlow = m_bSlow;
    m_bSlow = false;
    return wasSlow;
}

DWORD CScanWaitPolicy::Answer::MsToLook(Clock::time_point now, DWORD longest) const {
    if (m_bSlow)
        return std::max<DWORD>(1, longest);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          m_since + std::chrono::milliseconds(kSlowAnswerMs) - now)
                          .count();
    // The cast drops the fraction, so one is added: with 400.6 ms left the sleep is 401 ms, not
    // 400, which would wake before the threshold.
    return static_cast<DWORD>(std::clamp<long long>(left + 1, 1, longest));
}
