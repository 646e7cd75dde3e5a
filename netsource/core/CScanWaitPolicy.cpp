#include "netsource/core/CScanWaitPolicy.h"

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

std::string CScanWaitPolicy::WaitingText(Wait wait) {
    switch (wait) {
    case Wait::ServerJob:
    case Wait::Page:
        return CSourceStrings::Get(kAwaitingScannerString);
    case Wait::Image:
        return CSourceStrings::Get(CScannerHttpSession::kAwaitingImageString);
    case Wait::Stopping:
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
