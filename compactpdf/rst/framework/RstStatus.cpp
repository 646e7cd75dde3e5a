/*
 * Turns a raster status code into the text that the library log prints. The codes and their texts
 * sit in one constant table, and rst_status_text walks it from the top until a code matches. A
 * code without a row gets a text built from its number, so the caller receives a usable string for
 * any int32_t. Nothing here is modified after start-up, so threads can ask for texts at the same
 * time without a lock.
 */
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstdio>
#include <iterator>

namespace {

// One row of the table. The row order carries no meaning for the lookup, so a row can be added
// anywhere as long as its code is not there yet; of two rows with the same code, the lower one
// would never be reached.
struct StatusText {
    int32_t code;
    // Points to a string literal, which lives as long as the library is loaded; the row owns
    // nothing.
    const char* text;
};

// The texts are stored byte for byte, trailing blanks included: the library log writes them verbatim.
// One row a line, each text whole.
// clang-format off
constexpr StatusText kStatusTexts[] = {
    {RST_TRUE, "RST_TRUE 1 正常終了 "},
    {RST_FALSE, "RST_FALSE 0 仕様で定義されているもの以外のエラー "},
    {NOT_ENOUGH_MEMORY, "NOT_ENOUGH_MEMORY -1 メモリ不足によりメモリが確保できない（伝統的にINSUFFICIENT_SWAPも同じコードに割り当てられている） "},
    {INVALID_PARAM, "INVALID_PARAM -2 与えられたパラメータ（引数）が正しくない(ex. clp_x<0) "},
    {INVALID_DATA, "INVALID_DATA -3 画像の属性値が正しくない(ex. depth=12) "},
    {INVALID_CODE, "INVALID_CODE -4 符号化（圧縮）データが不正 "},
    {INVALID_OPERATION, "INVALID_OPERATION -5 禁止された機能を使用したり、準備ができていない状態で処理を要求された "},
    {CANNOT_OPEN_FILE, "CANNOT_OPEN_FILE -10 ストリームがオープンできない（現在使用されておりません） "},
    {IO_ERROR, "IO_ERROR -11 ストリームIOエラーが発生した。（ディスクフル状態で書き込みに失敗した場合、なんらかの障害でファイルからデータの読み込みができなかった場合など） "},
    {UNKNOWN_FORMAT, "UNKNOWN_FORMAT -12 フォーマットが正しくない(ex. Sunrasのread関数にたいしてTIFFファイルを渡した, GIFファイルを読み出そうとした) "},
    {INVALID_ATTRIBUTE, "INVALID_ATTRIBUTE -13 属性が正しくない(ex.TIFFにおいて不正なタグが発見された)値(属性値)が不正のときは、INVALID_WIDTHなど（該当するものがなければINVALID_DATA） "},
    {UNKNOWN_ATTRIBUTE, "UNKNOWN_ATTRIBUTE -14 未サポートの属性である(ex. TIFFの未サポートタグを読み込んだ) "},
    {DISK_FULL_ERROR, "DISK_FULL_ERROR -15"},
    {SEEK_ERROR, "SEEK_ERROR -16"},
    {TOO_LARGE_FILE, "TOO_LARGE_FILE -17"},
    {RST_CANCELED, "RST_CANCELED -20"},
    {NOT_IMPLEMENTED, "NOT_IMPLEMENTED -50 未実装機能を利用しようとした。 "},
    {NOT_ALLOWED, "NOT_ALLOWED -51"},
    {NO_RESOLUTION, "NO_RESOLUTION -100"},
    {NO_WIDTH, "NO_WIDTH -101 幅情報がない（リカバー不可） "},
    {NO_HEIGHT, "NO_HEIGHT -102 高さ情報がない（リカバー不可） "},
    {NO_DEPTH, "NO_DEPTH -103 深さ情報が無い（リカバー不可） "},
    {NO_CSPACE, "NO_CSPACE -104 色空間情報が無い（リカバー不可） "},
    {NO_IMAGE, "NO_IMAGE PDFに画像が１つもない"},
    {INVALID_RESOLUTION, "INVALID_RESOLUTION -200"},
    {INVALID_WIDTH, "INVALID_WIDTH -201 幅情報が不正（リカバー不可） "},
    {INVALID_HEIGHT, "INVALID_HEIGHT -202 高さ情報が不正（リカバー不可） "},
    {INVALID_DEPTH, "INVALID_DEPTH -203 深さ情報が不正（リカバー不可） "},
    {INVALID_CSPACE, "INVALID_CSPACE -204 色空間情報が不正（リカバー不可） "},
    {INVALID_COMPRESS, "INVALID_COMPRESS -205"},
    {INVALID_PAGE_NUMBER, "INVALID_PAGE_NUMBER -206"},
    {UNKNOWN_DEPTH, "UNKNOWN_DEPTH -303 未サポートの深さの画像である "},
    {UNKNOWN_CSPACE, "UNKNOWN_CSPACE -304 未サポートの色空間の画像である "},
    {UNKNOWN_COMPRESS, "UNKNOWN_COMPRESS -305 未サポートの圧縮形式である "},
    {REC_INVALID_DATA, "REC_INVALID_DATA 3 画像データにエラーがあったが処理を続行した "},
    {REC_INVALID_CODE, "REC_INVALID_CODE 4 不正な符号が発見されたがリカバーした（正しく復号できる保証はない） "},
    {REC_INVALID_ATTRIBUTE, "REC_INVALID_ATTRIBUTE 13 不正な属性を発見したが処理を続けた "},
    {REC_UNKNOWN_ATTRIBUTE, "REC_UNKNOWN_ATTRIBUTE 14 未サポートの属性を発見したが処理を続けた "},
    {REC_NO_RESOLUTION, "REC_NO_RESOLUTION 100 解像度情報が無いため デフォルト解像度 として処理した "},
    {REC_NO_WIDTH, "REC_NO_WIDTH 101 幅情報がないため他の情報から推測した "},
    {REC_NO_HEIGHT, "REC_NO_HEIGHT 102 高さ情報がないため他の情報から推測した "},
    {REC_NO_DEPTH, "REC_NO_DEPTH 103 深さ情報が無いため他の情報から推測した "},
    {REC_NO_CSPACE, "REC_NO_CSPACE 104 色空間情報が無いため他の情報から推測した "},
    {REC_NO_IMAGE, "REC_NO_IMAGE 105"},
    {REC_INVALID_RESOLUTION, "REC_INVALID_RESOLUTION 200 解像度情報が不正のためデフォルト解像度を採用した "},
    {REC_INVALID_WIDTH, "REC_INVALID_WIDTH 201 幅情報が不正のため他の情報から推測した "},
    {REC_INVALID_HEIGHT, "REC_INVALID_HEIGHT 202 高さ情報が不正のため他の情報から推測した "},
    {REC_INVALID_DEPTH, "REC_INVALID_DEPTH 203 深さ情報が不正のため他の情報から推測した "},
    {REC_INVALID_CSPACE, "REC_INVALID_CSPACE 204 色空間情報が不正のため他の情報から推測した "},
    {REC_OTHER_ERROR, "REC_OTHER_ERROR 1000 その他のエラーが発生したが処理を続行した。"},
};
// clang-format on

} // namespace

std::string rst_status_text(int32_t status) {
    for (const StatusText& entry : kStatusTexts) {
        // The match is exact, sign included: -3 finds INVALID_DATA, while 3 finds its recoverable
        // twin REC_INVALID_DATA.
        if (entry.code == status) {
            return entry.text;
        }
    }
    // Reached only when no row matched, for example with 2, which gives "想定外のエラーコード: 2". In UTF-8
    // the fixed part takes 32 bytes and the longest int32_t, -2147483648, takes 11, so with the
    // terminator 44 of the 64 bytes are used.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "想定外のエラーコード: %d", static_cast<int>(status));
    // The characters are copied into the returned std::string before the local buffer goes away.
    return buffer;
}
