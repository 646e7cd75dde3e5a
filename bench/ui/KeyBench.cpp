// What a key typed into a single-line edit costs as a person at the screen sees it: the key
// handled (the text changed, the view scrolled to the caret) and the edit drawn again, as the
// presenter draws a changed edit alone. The text holds 100 or 2,000 characters; a key adds one
// at the end and Backspace takes it away again, so that the length stays.
//
//   bench_ui_keys --benchmark_counters_tabular=true
//
// keys/s is the figure to compare between the two lengths.

#include <benchmark/benchmark.h>

#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include <string>

namespace {

void typeAndDraw(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    HWND host = CreateWindowExA(0, "Static", "host", WS_POPUP | WS_VISIBLE, 0, 0, 600, 100, nullptr, nullptr,
                                nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10,
                                400, 24, host, nullptr, nullptr, nullptr);
    std::string text;
    for (int i = 0; i < length; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    SetWindowTextA(edit, text.c_str());
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, text.size(), text.size());
    sdui::WindowPicture picture;
    sdui::drawWindowPicture(edit, &picture);
    for (auto _ : state) {
        SendMessageA(edit, WM_CHAR, 'x', 1);
        sdui::drawWindowPicture(edit, &picture);
        SendMessageA(edit, WM_CHAR, VK_BACK, 1);
        sdui::drawWindowPicture(edit, &picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.counters["keys/s"] =
        benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    DestroyWindow(host);
}

} // namespace

BENCHMARK(typeAndDraw)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
