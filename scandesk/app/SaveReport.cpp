/*
 * Builds two lines: where the kept pages are, worded by their count and file names, then what was
 * left unsaved.
 */
#include "scandesk/app/SaveReport.h"

std::string StoppedBatchText(const SaveReport& report) {
    const int n = report.pagesSaved;
    std::string text;
    if (n <= 0) {
        text = "保存されたページはありません。";
    } else if (n == 1) {
        text = "1ページ目は\"" + report.firstFile + "\"に保存しました。";
    } else if (report.lastFile.empty() || report.lastFile == report.firstFile) {
        text = "1～" + std::to_string(n) + "ページ目は\"" + report.firstFile + "\"に保存しました。";
    } else {
        // One file a page: three pages from "a.tif" to "a3.tif" name both ends of the range.
        text = "1～" + std::to_string(n) + "ページ目は\"" + report.firstFile + "\"～\"" + report.lastFile +
               "\"に保存しました。";
    }
    // With no page kept, the stop page's number is left out.
    if (n <= 0)
        return text + "\n残りの原稿はスキャンしていません。";
    return text + "\n" + std::to_string(report.stoppedAt) +
           "ページ目以降は保存されず、残りの原稿はスキャンしていません。";
}
