// The object layer of the PDF parser: buffered windows over the file, byte sources with decoders stacked
// in front, the tokenizer (ISO 32000-1, 7.2 and 7.3), the two object readers (objects of the file and
// operands of content streams), dictionary and array access, and the opening of stream objects.
//
// Nothing here recurses on the input: arrays and dictionaries are built on the operand stack between
// marks, so nesting depth costs pool memory (and ends with 13), never machine stack.

#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"

#include <cstring>

// Turns raw file bytes into typed PDF objects. A PdfStream pulls bytes through its get_byte hook,
// from a PdfFileWindow or a decoder in front of it, and holds one byte of push-back.
// rstPDFNextToken reads through that and leaves the text of the current token in the two globals
// below; token_object copies the text into a pool object before the next token overwrites it.
// Containers are assembled from the shared operand stack. A file dictionary followed by "stream"
// goes on to rstPDFOpenStream, which opens a second window over the data and sets up its filter.
// Code after a call to rstPDFRaise relies on it not returning.
char rstPDFToken[kPdfTokenBufferSize];
// Bytes stored in rstPDFToken, without the terminator. Strings must be measured by this count and
// not by strlen, since an escape such as \000 puts a zero byte in the middle.
int rstPDFTokenLength = 0;

namespace {

// ---------------------------------------------------------------------------------------------------
// File windows

constexpr int kWindowBytes = 4096;

// Seeks before each read because all windows share the one file position. The end comes from the
// count really read, so a short read gives a short buffer: at 8192 in a file of 10000 bytes the
// count is 1808 and buffer_end is 10000. Callers must test buffer_end against the position
// afterwards to notice the end of the file.
void window_refill(PdfFileWindow* w, int64_t at) {
    rstPDFFileSeek(at, SEEK_SET);
    const int count = rstPDFFileRead(w->buffer, kWindowBytes);
    w->buffer_start = at;
    w->buffer_end = at + count;
    w->last_count = count;
}

// The get_byte hook of an undecoded stream: one byte, or -1 at the window's limit or the end of
// the file. The buffer covers buffer_start up to but not including buffer_end, and position is a
// file offset, so a seek need only change position and the range test here decides whether to
// refill.
int window_get(void* source) {
    auto* w = static_cast<PdfFileWindow*>(source);
    if (w->position >= w->limit) {
        return -1;
    }
    if (w->position < w->buffer_start || w->position >= w->buffer_end) {
        window_refill(w, w->position);
        if (w->buffer_end <= w->position) {
            return -1; // the file ends before the window's limit
        }
    }
    return w->buffer[w->position++ - w->buffer_start];
}

// The read_block hook: copies in runs instead of byte by byte and returns how many bytes it got,
// fewer than n only at the limit or the end of the file. It works on the window alone and knows
// nothing of a byte pushed back on the PdfStream above it.
int window_read(void* source, uint8_t* buffer, int n) {
    auto* w = static_cast<PdfFileWindow*>(source);
    int done = 0;
    while (done < n && w->position < w->limit) {
        if (w->position < w->buffer_start || w->position >= w->buffer_end) {
            window_refill(w, w->position);
            if (w->buffer_end <= w->position) {
                break;
            }
        }
        // The run is the smallest of what the buffer still holds, what the limit allows and what
        // the caller still wants. With position 4990, limit 5000, 100 bytes wanted and a full
        // enough buffer, it takes 10 and the loop ends at the limit.
        int64_t take = w->buffer_end - w->position;
        take = take < w->limit - w->position ? take : w->limit - w->position;
        take = take < n - done ? take : n - done;
        std::memcpy(buffer + done, w->buffer + (w->position - w->buffer_start), static_cast<size_t>(take));
        done += static_cast<int>(take);
        w->position += take;
    }
    return done;
}

// Returns the byte before position and moves onto it, or -1 at offset 0 of the file. It is bounded
// by the file start, not by the offset the window was created at.
int window_get_backwards(PdfFileWindow* w) {
    if (w->position <= 0) {
        return -1;
    }
    // The byte wanted is at position - 1, so the bounds are shifted by one against window_get:
    // position == buffer_end is still a hit, position == buffer_start is not.
    if (w->position <= w->buffer_start || w->position > w->buffer_end) {
        // The refill ends just before position, so that further backward steps stay in the buffer.
        // At 5000 it loads 3976 to 4999; at 300 it loads 0 to 299.
        const int64_t back = w->position < 1024 ? w->position : 1024;
        const int64_t at = w->position - back;
        rstPDFFileSeek(at, SEEK_SET);
        const int count = rstPDFFileRead(w->buffer, static_cast<int>(back));
        // These bytes lie before a position already reached, so a short read is a file error here
        // and not an end of data as in window_get.
        if (count < back) {
            rstPDFRaise(PDF_CODE_FILE);
        }
        w->buffer_start = at;
        w->buffer_end = w->position;
    }
    --w->position;
    return w->buffer[w->position - w->buffer_start];
}

// A window holds nothing but pool memory, so there is nothing to release; the hook exists so that
// rstPDFStreamClose can treat windows and decoders alike.
void window_close(void*, int) {}

PdfFileWindow* window_create(int64_t start, int64_t length) {
    const int64_t size = rstPDFState.file_size;
    if (start < 0 || start > size) {
        rstPDFRaise(PDF_CODE_SYNTAX); // an offset outside the file
    }
    auto* w = static_cast<PdfFileWindow*>(rstPDFAlloc(sizeof(PdfFileWindow)));
    // A negative length means "to the end of the file". A given length is not checked against the
    // file size here; the read functions stop at the real end by themselves.
    w->limit = length < 0 ? size : start + length;
    w->position = start;
    w->buffer_start = start;
    w->buffer_end = start; // empty: the first read fills it
    w->last_count = 0;
    w->unused = 0;
    return w;
}

// ---------------------------------------------------------------------------------------------------
// Character classes (ISO 32000-1, 7.2.2)

bool is_white(int c) {
    return c >= 0 && c <= 32;
}

bool is_delimiter(int c) {
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}';
}

// False for -1, so the end of the data ends a name or keyword like any delimiter does. Byte 127 is
// neither regular, white nor a delimiter: it ends a token, and rstPDFNextToken raises when it is
// the first byte of the next one.
bool is_regular(int c) {
    return c >= 33 && c <= 255 && c != 127 && !is_delimiter(c);
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Appends a byte to the token buffer; false when it is full (one place is kept for the terminator).
bool token_put(int c) {
    if (rstPDFTokenLength >= kPdfTokenBufferSize - 1) {
        return false;
    }
    rstPDFToken[rstPDFTokenLength++] = static_cast<char>(c);
    return true;
}

// Writing the terminator needs no bounds check because token_put stops one place short of the
// buffer's end.
int token_end(int code) {
    rstPDFToken[rstPDFTokenLength] = '\0';
    return code;
}

// Consumes the end of line too, taking CR LF as one. After a lone CR the byte that follows belongs
// to the next token and is pushed back.
void skip_comment(PdfStream* s) {
    for (;;) {
        const int c = rstPDFStreamNext(s);
        if (c < 0 || c == '\n') {
            return;
        }
        if (c == '\r') {
            const int after = rstPDFStreamNext(s);
            if (after >= 0 && after != '\n') {
                rstPDFStreamUnread(s, after);
            }
            return;
        }
    }
}

// The regular bytes after a first one already stored; code, or 0 when the buffer overflows.
int read_regular(PdfStream* s, int code) {
    for (;;) {
        const int c = rstPDFStreamNext(s);
        if (!is_regular(c)) {
            // The byte that ends the token may start the next one, so it must go back: in "/A/B"
            // the second slash ends A and opens B. The end of the data is not pushed back, as -1
            // is no byte.
            if (c >= 0) {
                rstPDFStreamUnread(s, c);
            }
            return token_end(code);
        }
        if (!token_put(c)) {
            return token_end(PDF_TOKEN_MALFORMED);
        }
    }
}

// Collects a number whose first byte was already read; a point turns the integer into a real. Only
// the shape is settled here, the value is computed later by number_object from the stored text.
int read_number(PdfStream* s, int first) {
    int code = PDF_TOKEN_INTEGER;
    int c = first;
    if (c != '.') {
        token_put(c);
        for (c = rstPDFStreamNext(s); is_digit(c); c = rstPDFStreamNext(s)) {
            if (!token_put(c)) {
                return token_end(PDF_TOKEN_MALFORMED);
            }
        }
    }
    // Reached with c == '.' either because the number starts with the point or because the digit
    // loop stopped at it; in both cases the point has not been stored yet.
    if (c == '.') {
        code = PDF_TOKEN_REAL;
        if (!token_put(c)) {
            return token_end(PDF_TOKEN_MALFORMED);
        }
        // A minus sign among the decimals is read and dropped, so "1.-5" is stored as "1.5" and
        // not split into two numbers.
        for (c = rstPDFStreamNext(s); is_digit(c) || c == '-'; c = rstPDFStreamNext(s)) {
            if (c != '-' && !token_put(c)) {
                return token_end(PDF_TOKEN_MALFORMED);
            }
        }
    }
    if (c >= 0) {
        rstPDFStreamUnread(s, c);
    }
    return token_end(code);
}

// Reads a name after its slash, which is not stored. An empty name, a slash followed by a
// delimiter, is accepted with length 0.
int read_name(PdfStream* s) {
    for (;;) {
        int c = rstPDFStreamNext(s);
        if (!is_regular(c)) {
            if (c >= 0) {
                rstPDFStreamUnread(s, c);
            }
            return token_end(PDF_TOKEN_NAME);
        }
        if (c == '#') {
            const int high = rstPDFHexValue(rstPDFStreamNext(s));
            // The second digit is read only when the first one is valid, so a bad escape does not
            // swallow a further byte.
            const int low = high < 0 ? -1 : rstPDFHexValue(rstPDFStreamNext(s));
            if (low < 0) {
                return token_end(PDF_TOKEN_MALFORMED);
            }
            // "#41" gives 4 * 16 + 1 = 65, the letter A. The result skips the is_regular test,
            // which is how a name can contain a space or a delimiter, as in "#20".
            c = high * 16 + low;
        }
        if (!token_put(c)) {
            return token_end(PDF_TOKEN_MALFORMED);
        }
    }
}

// A literal string (ISO 32000-1, 7.3.4.2). Every byte stands for itself unless escaped by a backslash; an
// unescaped CR or CR LF is read as LF, and a backslash before an end of line continues the line.
int read_literal(PdfStream* s) {
    int depth = 0;
    for (;;) {
        int c = rstPDFStreamNext(s);
        if (c < 0) {
            return token_end(PDF_TOKEN_MALFORMED);
        }
        // Balanced parentheses are part of the string and are stored. Only the closing one met at
        // depth 0 ends it, so "(a(b)c)" yields a(b)c.
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                return token_end(PDF_TOKEN_STRING);
            }
            --depth;
        } else if (c == '\r') {
            const int after = rstPDFStreamNext(s);
            if (after >= 0 && after != '\n') {
                rstPDFStreamUnread(s, after);
            }
            c = '\n';
        } else if (c == '\\') {
            c = rstPDFStreamNext(s);
            switch (c) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case '\r': {
                const int after = rstPDFStreamNext(s);
                if (after >= 0 && after != '\n') {
                    rstPDFStreamUnread(s, after);
                }
                // An escaped end of line contributes no byte, so the store at the bottom of the
                // loop must be skipped.
                continue;
            }
            case '\n':
                continue;
            case -1:
                return token_end(PDF_TOKEN_MALFORMED);
            // A backslash before another byte is dropped and the byte kept. An escaped parenthesis
            // or backslash comes this way, which stores it without touching depth.
            default:
                if (c >= '0' && c <= '7') {
                    // One to three octal digits; overflow of the high-order digit is ignored.
                    int value = c - '0';
                    for (int k = 1; k < 3; ++k) {
                        const int d = rstPDFStreamNext(s);
                        // A shorter escape ends at the first byte that is no octal digit, and that
                        // byte is ordinary string text, so it goes back. In "\53x" the value is 5
                        // * 8 + 3 = 43 and x is read next.
                        if (d < '0' || d > '7') {
                            if (d >= 0) {
                                rstPDFStreamUnread(s, d);
                            }
                            break;
                        }
                        value = value * 8 + (d - '0');
                    }
                    // Three digits can reach 511; the mask keeps the low eight bits, so "\777"
                    // becomes 255.
                    c = value & 0xFF;
                }
                break;
            }
        }
        if (!token_put(c)) {
            return token_end(PDF_TOKEN_MALFORMED);
        }
    }
}

// Stores the digits themselves, not the bytes they stand for; hex_object pairs them afterwards,
// when the count is known to be odd or even. White space and comments between digits are left out,
// so the token buffer holds digits only.
int read_hex(PdfStream* s) {
    for (;;) {
        const int c = rstPDFStreamNext(s);
        if (c == '>') {
            return token_end(PDF_TOKEN_HEX);
        }
        if (c < 0) {
            return token_end(PDF_TOKEN_MALFORMED);
        }
        if (is_white(c)) {
            continue;
        }
        if (c == '%') {
            skip_comment(s);
            continue;
        }
        const int v = rstPDFHexValue(c);
        if (v < 0) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
        if (!token_put("0123456789ABCDEF"[v])) {
            return token_end(PDF_TOKEN_MALFORMED);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Streams

PdfStream* rstPDFStreamMake(int64_t start, int64_t length) {
    PdfFileWindow* w = window_create(start, length);
    auto* s = static_cast<PdfStream*>(rstPDFAlloc(sizeof(PdfStream)));
    *s = PdfStream{};
    s->window = w;
    s->source = w;
    s->get_byte = window_get;
    s->read_block = window_read;
    s->close = window_close;
    s->black_is_1 = -1;
    s->color_transform = -1;
    s->data_start = start;
    s->length = static_cast<int32_t>(length);
    return s;
}

// All token reading goes through here. A pushed-back byte is delivered again without being counted
// a second time, since it was counted when it first came from the source.
int rstPDFStreamNext(PdfStream* s) {
    if (s->pushed) {
        s->pushed = 0;
        return s->pushed_byte;
    }
    const int c = s->get_byte(s->source);
    if (rstPDFState.counting && c >= 0) {
        ++rstPDFState.counted;
    }
    return c;
}

// There is room for one byte only: a second call before the next read would overwrite the first.
// The tokenizer therefore never looks more than one byte ahead.
void rstPDFStreamUnread(PdfStream* s, int byte) {
    s->pushed = 1;
    s->pushed_byte = byte;
}

// Steps backwards on the file window itself, not on decoded data. A pushed-back byte has already
// moved the window, so that move is undone first: with byte 100 pushed back and position 101,
// position becomes 100 and byte 99 is returned.
int rstPDFStreamPrevious(PdfStream* s) {
    if (s->pushed) {
        s->pushed = 0;
        --s->window->position;
    }
    return window_get_backwards(s->window);
}

// Mode 0 takes offset from the start of the file, 1 from the current position, 2 from the window's
// limit. Offsets are file offsets, also for a window that starts further in.
void rstPDFStreamSeek(PdfStream* s, int64_t offset, int mode) {
    PdfFileWindow* w = s->window;
    // The push-back must be dropped before mode 1 uses the position; otherwise the move would be
    // one byte off and the old byte would be delivered after the seek.
    if (s->pushed) {
        s->pushed = 0;
        --w->position;
    }
    int64_t at = offset;
    if (mode == 1) {
        at = w->position + offset;
    } else if (mode == 2) {
        at = w->limit + offset;
    }
    if (at < 0 || at > rstPDFState.file_size) {
        rstPDFRaise(PDF_CODE_SYNTAX); // an offset outside the file
    }
    w->position = at;
}

// The offset of the byte the next read delivers, hence one less while a byte is pushed back. The
// value can be handed to rstPDFStreamSeek with mode 0 to return to the same place.
int64_t rstPDFStreamTell(PdfStream* s) {
    return s->window->position - (s->pushed ? 1 : 0);
}

// Clearing the hook makes a second close do nothing; a null stream is accepted as well.
void rstPDFStreamClose(PdfStream* s) {
    if (s != nullptr && s->close != nullptr) {
        s->close(s->source, 1);
        s->close = nullptr;
    }
}

// Goes byte by byte through rstPDFStreamNext rather than through read_block, so that a pushed-back
// byte comes first and the counter in rstPDFState stays right. A result below n means the data
// ended.
int rstPDFStreamRead(PdfStream* s, uint8_t* buffer, int n) {
    int done = 0;
    while (done < n) {
        const int c = rstPDFStreamNext(s);
        if (c < 0) {
            break;
        }
        buffer[done++] = static_cast<uint8_t>(c);
    }
    return done;
}

// ---------------------------------------------------------------------------------------------------
// Tokenizer

int rstPDFHexValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Returns a token code and leaves the text, where there is any, in rstPDFToken. Bytes that fit no
// token raise, while an overfull buffer or a broken string comes back as PDF_TOKEN_MALFORMED.
int rstPDFNextToken(PdfStream* s) {
    rstPDFTokenLength = 0;
    rstPDFToken[0] = '\0';
    int c = rstPDFStreamNext(s);
    for (;;) {
        if (is_white(c)) {
            c = rstPDFStreamNext(s);
        } else if (c == '%') {
            skip_comment(s);
            c = rstPDFStreamNext(s);
        } else {
            break;
        }
    }
    if (c < 0) {
        return PDF_TOKEN_END;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        token_put(c);
        return read_regular(s, PDF_TOKEN_KEYWORD);
    }
    switch (c) {
    // These two are operators of content streams that consist of a single byte, so nothing after
    // them is collected.
    case '\'':
    case '"':
        token_put(c);
        return token_end(PDF_TOKEN_KEYWORD);
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return read_number(s, c);
    case '/':
        return read_name(s);
    case '(':
        return read_literal(s);
    case '<': {
        // One byte of look-ahead separates "<<" from a hexadecimal string. If it is no second "<",
        // it is already the string's first digit or its closing ">", and goes back for read_hex.
        int d = rstPDFStreamNext(s);
        while (is_white(d)) {
            d = rstPDFStreamNext(s);
        }
        if (d == '<') {
            return PDF_TOKEN_DICT_OPEN;
        }
        if (d >= 0) {
            rstPDFStreamUnread(s, d);
        }
        return read_hex(s);
    }
    // read_hex consumes the ">" of its own string, so one met here can only be the first half of
    // ">>".
    case '>':
        if (rstPDFStreamNext(s) != '>') {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
        return PDF_TOKEN_DICT_CLOSE;
    case '[':
        return PDF_TOKEN_ARRAY_OPEN;
    case ']':
        return PDF_TOKEN_ARRAY_CLOSE;
    case '{':
        return PDF_TOKEN_BRACE_OPEN;
    case '}':
        return PDF_TOKEN_BRACE_CLOSE;
    default:
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
}

// ---------------------------------------------------------------------------------------------------
// Objects

PdfObject* rstPDFNewObject(int32_t type) {
    auto* object = static_cast<PdfObject*>(rstPDFAlloc(sizeof(PdfObject)));
    *object = PdfObject{};
    object->type = type;
    return object;
}

namespace {

// Converts the text in rstPDFToken. "-12.5" gives whole 12 and fraction 0.5, negated at the end to
// -12.5; the sign is kept apart so that both parts can be added as positive values. A sign or
// point without digits counts as 0.
PdfObject* number_object(int token) {
    // Decimal text of at most 4095 digits; an integer beyond 32 bits becomes a real.
    const char* t = rstPDFToken;
    bool negative = false;
    if (*t == '+' || *t == '-') {
        negative = *t == '-';
        ++t;
    }
    double whole = 0;
    for (; is_digit(*t); ++t) {
        whole = whole * 10 + (*t - '0');
    }
    double fraction = 0;
    if (*t == '.') {
        double scale = 0.1;
        for (++t; is_digit(*t); ++t) {
            fraction += (*t - '0') * scale;
            scale /= 10;
        }
    }
    double value = whole + fraction;
    if (negative) {
        value = -value;
    }
    // Computing in double keeps the range test exact: 2147483647 stays an integer, 2147483648
    // becomes a real and is then rounded to float.
    if (token == PDF_TOKEN_INTEGER && value >= -2147483648.0 && value <= 2147483647.0) {
        PdfObject* object = rstPDFNewObject(PDF_INTEGER);
        object->integer = static_cast<int32_t>(value);
        return object;
    }
    PdfObject* object = rstPDFNewObject(PDF_REAL);
    object->real = static_cast<float>(value);
    return object;
}

// The bytes are copied because the token buffer is reused by the next token. The extra terminator
// lets names be compared with strcmp; length remains the true size for strings with zero bytes
// inside.
PdfObject* bytes_object(int32_t type, const char* bytes, int length) {
    PdfObject* object = rstPDFNewObject(type);
    auto* copy = static_cast<char*>(rstPDFAlloc(static_cast<size_t>(length) + 1));
    std::memcpy(copy, bytes, static_cast<size_t>(length));
    copy[length] = '\0';
    object->pointer = copy;
    object->length = length;
    return object;
}

PdfObject* hex_object() {
    const int digits = rstPDFTokenLength;
    // An odd count is rounded up and the missing last digit read as 0: the three digits ABC make
    // two bytes, AB and C0.
    const int length = (digits + 1) / 2;
    PdfObject* object = rstPDFNewObject(PDF_STRING);
    auto* bytes = static_cast<uint8_t*>(rstPDFAlloc(static_cast<size_t>(length) + 1));
    for (int i = 0; i < length; ++i) {
        const int high = rstPDFHexValue(rstPDFToken[2 * i]);
        const int low = 2 * i + 1 < digits ? rstPDFHexValue(rstPDFToken[2 * i + 1]) : 0;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    bytes[length] = 0;
    object->pointer = bytes;
    object->length = length;
    return object;
}

PdfObject* mark_object() {
    return rstPDFNewObject(PDF_MARK);
}

// Pops one value from the operand stack; a reference marker takes the generation and the number below it.
PdfObject* pop_value() {
    PdfObject* value = rstPDFOperandPop();
    // A null pointer separates the bare "R" from a finished reference, which passes through
    // unchanged. For "12 0 R" the stack holds 12, 0 and the marker, so the generation comes off
    // before the number.
    if (value->type == PDF_REFERENCE && value->pointer == nullptr) {
        PdfObject* generation = rstPDFOperandPop();
        PdfObject* number = rstPDFOperandPop();
        if (generation->type != PDF_INTEGER || number->type != PDF_INTEGER) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        auto* ref = static_cast<PdfReference*>(rstPDFAlloc(sizeof(PdfReference)));
        ref->number = number->integer;
        ref->generation = generation->integer;
        // The number's own object is turned into the reference, so no further object is allocated.
        number->type = PDF_REFERENCE;
        number->pointer = ref;
        return number;
    }
    return value;
}

PdfListNode* new_node(void* value, const char* name) {
    auto* node = static_cast<PdfListNode*>(rstPDFAlloc(sizeof(PdfListNode)));
    *node = PdfListNode{value, name, 0, nullptr};
    return node;
}

PdfList* new_list(int kind) {
    auto* list = static_cast<PdfList*>(rstPDFAlloc(sizeof(PdfList)));
    *list = PdfList{nullptr, kind, nullptr};
    return list;
}

void list_prepend(PdfList* list, PdfListNode* node) {
    node->next = list->first;
    list->first = node;
    // Only the first node added becomes the last one of the list; nodes put in front of it later
    // do not change that.
    if (list->last == nullptr) {
        list->last = node;
    }
}

// Builds an array or a dictionary from the operand stack down to the nearest mark (which is dropped).
PdfObject* build_container(int32_t type) {
    PdfList* list = new_list(type == PDF_ARRAY ? 2 : 0);
    for (;;) {
        PdfObject* value = pop_value();
        if (value->type == PDF_MARK) {
            break;
        }
        if (value->type == PDF_STREAM && value->stream == nullptr) {
            rstPDFRaise(PDF_CODE_SYNTAX); // "stream" is no value: only a dictionary may precede it
        }
        if (type == PDF_ARRAY) {
            list_prepend(list, new_node(value, nullptr));
            continue;
        }
        PdfObject* key = rstPDFOperandPop();
        if (key->type != PDF_NAME) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        // The node shares the key's bytes with the name object; they are not copied.
        list_prepend(list, new_node(value, static_cast<const char*>(key->pointer)));
    }
    PdfObject* object = rstPDFNewObject(type);
    object->pointer = list;
    return object;
}

// File mode finishes a whole object within one call of the reader and so tracks open containers.
// Content mode gives back one token's object at a time, with the marks and values left to the
// operand stack between calls.
enum class ObjectMode { File, Content };

// A keyword as an object: null, booleans, the reference and stream markers, operators; null when the
// keyword is none of those (the caller decides).
PdfObject* keyword_object() {
    const char* t = rstPDFToken;
    if (std::strcmp(t, "null") == 0) {
        return rstPDFNewObject(PDF_NULL);
    }
    if (std::strcmp(t, "true") == 0 || std::strcmp(t, "false") == 0) {
        PdfObject* object = rstPDFNewObject(PDF_BOOLEAN);
        object->integer = t[0] == 't' ? 1 : 0;
        return object;
    }
    // Only a marker at this point: pop_value fills in the number and generation when the enclosing
    // container is built.
    if (std::strcmp(t, "R") == 0) {
        return rstPDFNewObject(PDF_REFERENCE);
    }
    if (std::strcmp(t, "stream") == 0) {
        return rstPDFNewObject(PDF_STREAM);
    }
    const PdfOperatorEntry* op = rstPDFLookupOperator(t);
    if (op != nullptr) {
        PdfObject* object = rstPDFNewObject(PDF_OPERATOR);
        object->pointer = const_cast<PdfOperatorEntry*>(op);
        return object;
    }
    return nullptr;
}

// One token as an object. Marks come back as PDF_MARK, closing tokens as built containers; the caller
// of the file reader loops until the outermost container is complete.
PdfObject* token_object(PdfStream* s, ObjectMode mode, int* opened) {
    const int token = rstPDFNextToken(s);
    switch (token) {
    case PDF_TOKEN_END:
        return rstPDFNewObject(PDF_END);
    case PDF_TOKEN_KEYWORD: {
        PdfObject* object = keyword_object();
        if (object == nullptr) {
            // While the compatibility flag is set, an unknown operator in a content stream is read
            // as null instead of ending the parse.
            if (mode == ObjectMode::Content && rstPDFState.compatibility) {
                return rstPDFNewObject(PDF_NULL);
            }
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
        return object;
    }
    case PDF_TOKEN_INTEGER:
    case PDF_TOKEN_REAL:
        return number_object(token);
    case PDF_TOKEN_STRING:
        return bytes_object(PDF_STRING, rstPDFToken, rstPDFTokenLength);
    case PDF_TOKEN_HEX:
        return hex_object();
    case PDF_TOKEN_NAME:
        return bytes_object(PDF_NAME, rstPDFToken, rstPDFTokenLength);
    case PDF_TOKEN_ARRAY_OPEN:
    case PDF_TOKEN_DICT_OPEN:
        ++*opened;
        return mark_object();
    case PDF_TOKEN_ARRAY_CLOSE:
    case PDF_TOKEN_DICT_CLOSE:
        // The content reader starts each call with a count of 0, so a closing token there says
        // nothing about nesting; the mark is expected on the operand stack from an earlier call.
        if (*opened == 0) {
            if (mode == ObjectMode::File) {
                rstPDFRaise(PDF_CODE_SYNTAX);
            }
        } else {
            --*opened;
        }
        // The elements were pushed before this token was read, so everything down to the nearest
        // mark belongs to this container. The result is in turn one element of the container
        // around it.
        return build_container(token == PDF_TOKEN_ARRAY_CLOSE ? PDF_ARRAY : PDF_DICTIONARY);
    default:
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
}

} // namespace

// Reads one complete object, pushing parts while a container is open and returning the outermost
// without pushing it. At the end of the data it returns PDF_END. At the top level "12 0 R" gives
// just the integer 12, since references are put together only inside containers.
PdfObject* rstPDFReadObject(PdfStream* s) {
    int opened = 0;
    PdfObject* object = nullptr;
    for (;;) {
        object = token_object(s, ObjectMode::File, &opened);
        if (object->type == PDF_END && opened > 0) {
            rstPDFRaise(PDF_CODE_SYNTAX); // the data ends inside an array or dictionary
        }
        if (opened == 0) {
            break;
        }
        rstPDFOperandPush(object);
    }
    if ((object->type == PDF_REFERENCE && object->pointer == nullptr) || object->type == PDF_STREAM ||
        object->type == PDF_MARK) {
        rstPDFRaise(PDF_CODE_SYNTAX); // "R" or "stream" where an object is expected
    }
    // Only a dictionary read straight from the file can begin a stream object. The look-ahead also
    // needs Tell and Seek, which work on file offsets and would be meaningless on decoded data.
    if (object->type == PDF_DICTIONARY && s->source == s->window) {
        const int64_t at = rstPDFStreamTell(s);
        const int token = rstPDFNextToken(s);
        if (token == PDF_TOKEN_KEYWORD && std::strcmp(rstPDFToken, "stream") == 0) {
            PdfStream* data = rstPDFOpenStream(s, static_cast<PdfList*>(object->pointer));
            object->type = PDF_STREAM;
            object->stream = data;
        } else {
            // The token read ahead belongs to whatever follows the dictionary, so the position is
            // put back for the next call.
            rstPDFStreamSeek(s, at, 0);
        }
    }
    return object;
}

// Returns one object without pushing it: the caller must push marks and operands itself, or a
// later closing token finds nothing to build from.
PdfObject* rstPDFReadContentObject(PdfStream* s) {
    int opened = 0;
    PdfObject* object = token_object(s, ObjectMode::Content, &opened);
    if (object->type == PDF_STREAM || (object->type == PDF_REFERENCE && object->pointer == nullptr)) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    return object;
}

// ---------------------------------------------------------------------------------------------------
// Access

PdfList* rstPDFDictOf(const PdfObject* object) {
    if (object == nullptr || (object->type != PDF_DICTIONARY && object->type != PDF_STREAM)) {
        return nullptr;
    }
    return static_cast<PdfList*>(object->pointer);
}

bool rstPDFIsName(const PdfObject* object, const char* name) {
    return object != nullptr && object->type == PDF_NAME &&
           std::strcmp(static_cast<const char*>(object->pointer), name) == 0;
}

// Returns the entry as stored, references unresolved. When a key occurs twice, the first one in
// source order wins, because the list keeps that order.
PdfObject* rstPDFDictGetRaw(const PdfList* dictionary, const char* key) {
    if (dictionary == nullptr) {
        return nullptr;
    }
    for (PdfListNode* node = dictionary->first; node != nullptr; node = node->next) {
        if (node->name != nullptr && std::strcmp(node->name, key) == 0) {
            return static_cast<PdfObject*>(node->value);
        }
    }
    return nullptr;
}

PdfObject* rstPDFDictGet(const PdfList* dictionary, const char* key) {
    PdfObject* value = rstPDFDictGetRaw(dictionary, key);
    if (value != nullptr && value->type == PDF_REFERENCE) {
        value = rstPDFResolve(value);
    }
    // An entry whose value is null is the same as an absent entry (ISO 32000-1, 7.3.7).
    return value != nullptr && value->type == PDF_NULL ? nullptr : value;
}

PdfObject* rstPDFArrayGetRaw(const PdfList* array, int index) {
    if (array == nullptr || index < 0) {
        return nullptr;
    }
    PdfListNode* node = array->first;
    for (int i = 0; node != nullptr && i < index; ++i) {
        node = node->next;
    }
    return node != nullptr ? static_cast<PdfObject*>(node->value) : nullptr;
}

// Unlike rstPDFDictGet this hands back a null element as a PDF_NULL object; nullptr means the
// index lies outside the array.
PdfObject* rstPDFArrayGet(const PdfList* array, int index) {
    PdfObject* value = rstPDFArrayGetRaw(array, index);
    if (value != nullptr && value->type == PDF_REFERENCE) {
        value = rstPDFResolve(value);
    }
    return value;
}

int rstPDFListCount(const PdfList* list) {
    int count = 0;
    for (PdfListNode* node = list != nullptr ? list->first : nullptr; node != nullptr; node = node->next) {
        ++count;
    }
    return count;
}

// Fills out with the first n numbers and returns 0, or -1 when one is absent or no number.
// Elements beyond n are ignored. On failure the places before the bad element have already been
// written.
int rstPDFNumberArray(const PdfList* array, int n, float* out) {
    for (int i = 0; i < n; ++i) {
        const PdfObject* v = rstPDFArrayGet(array, i);
        if (v == nullptr || (v->type != PDF_INTEGER && v->type != PDF_REAL)) {
            return -1;
        }
        out[i] = v->type == PDF_INTEGER ? static_cast<float>(v->integer) : v->real;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Stream objects

PdfStream* rstPDFOpenStream(PdfStream* file, PdfList* dictionary) {
    // The data starts after the end of line that follows "stream": LF, CR LF or a lone CR.
    int c = rstPDFStreamNext(file);
    if (c == '\r') {
        c = rstPDFStreamNext(file);
        if (c != '\n' && c >= 0) {
            rstPDFStreamUnread(file, c);
        }
    } else if (c != '\n' && c >= 0) {
        rstPDFStreamUnread(file, c);
    }
    // Taken before /Length is looked up: that lookup may resolve a reference and read elsewhere in
    // the file.
    const int64_t start = rstPDFStreamTell(file);
    PdfObject* length = rstPDFDictGet(dictionary, "Length");
    if (length == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (length->type != PDF_INTEGER) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    // start is 64 bits wide, so the sum cannot overflow. A length of 0 is allowed and gives a
    // stream that ends at once.
    if (length->integer < 0 || start + length->integer > rstPDFState.file_size) {
        rstPDFRaise(PDF_CODE_BAD_VALUE); // the data would run past the end of the file
    }
    // The data gets a window of its own, limited to /Length, so reading it neither moves the
    // file's window nor runs on into "endstream".
    PdfStream* stream = rstPDFStreamMake(start, length->integer);
    PdfObject* filter = rstPDFDictGet(dictionary, "Filter");
    if (filter == nullptr) {
        return stream;
    }
    if (filter->type == PDF_ARRAY) {
        auto* list = static_cast<PdfList*>(filter->pointer);
        // Chains of filters are refused, and so is an empty array; an array with a single name is
        // treated like the name alone.
        if (rstPDFListCount(list) != 1) {
            rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
        }
        filter = rstPDFArrayGet(list, 0);
        if (filter == nullptr || filter->type != PDF_NAME) {
            rstPDFRaise(PDF_CODE_NOT_SUPPORTED); // data of a coding nobody names is no data to read
        }
    } else if (filter->type != PDF_NAME) {
        rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
    }
    rstPDFSetupFilter(stream, static_cast<const char*>(filter->pointer), dictionary, 0);
    return stream;
}

namespace {

// /DecodeParms may be one dictionary or an array with an entry for each filter; index applies only
// to the array. Null when there are no parameters or the array is too short.
PdfObject* decode_parameters(PdfList* dictionary, int index) {
    PdfObject* parameters = rstPDFDictGet(dictionary, "DecodeParms");
    if (parameters != nullptr && parameters->type == PDF_ARRAY) {
        parameters = rstPDFArrayGet(static_cast<PdfList*>(parameters->pointer), index);
    }
    return parameters;
}

int required_integer(PdfList* dictionary, const char* key) {
    const PdfObject* v = rstPDFDictGet(dictionary, key);
    if (v == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (v->type != PDF_INTEGER) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return v->integer;
}

// /EarlyChange of LZW parameters: 1 (the default) or 0.
int early_change(PdfObject* parameters) {
    const PdfObject* v = rstPDFDictGet(rstPDFDictOf(parameters), "EarlyChange");
    if (v == nullptr) {
        return 1;
    }
    if (v->type != PDF_INTEGER) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    if (v->integer != 0 && v->integer != 1) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    return v->integer;
}

/// The width of CCITT rows when the parameters give no /Columns (ISO 32000-1, 7.4.6, table 11).
constexpr int kCcittDefaultColumns = 1728;

// /ColorTransform of DCT parameters: 0 or 1, -1 when absent.
int color_transform(PdfObject* parameters) {
    const PdfObject* v = rstPDFDictGet(rstPDFDictOf(parameters), "ColorTransform");
    if (v == nullptr) {
        return -1;
    }
    if (v->type != PDF_INTEGER) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    if (v->integer != 0 && v->integer != 1) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    return v->integer;
}

void predicted(PdfStream* s, PdfObject* parameters) {
    if (parameters == nullptr) {
        return;
    }
    if (parameters->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    // The predictor works on decoded bytes, so this must run after the decoder has been pushed.
    rstPDFPushPredictor(s, static_cast<PdfList*>(parameters->pointer));
}

} // namespace

// Puts the decoder for the named filter in front of stream, or, for image codings, only records
// what a later image decoder has to know. parameter_index selects the entry when /DecodeParms is
// an array.
void rstPDFSetupFilter(PdfStream* stream, const char* filter, PdfList* dictionary, int parameter_index) {
    if (std::strcmp(filter, "ASCIIHexDecode") == 0) {
        rstPDFPushHexDecoder(stream);
    } else if (std::strcmp(filter, "ASCII85Decode") == 0) {
        rstPDFPushA85Decoder(stream);
    } else if (std::strcmp(filter, "RunLengthDecode") == 0) {
        rstPDFPushRunLengthDecoder(stream);
    } else if (std::strcmp(filter, "FlateDecode") == 0) {
        PdfObject* parameters = decode_parameters(dictionary, parameter_index);
        rstPDFPushFlateDecoder(stream);
        predicted(stream, parameters);
    } else if (std::strcmp(filter, "LZWDecode") == 0) {
        PdfObject* parameters = decode_parameters(dictionary, parameter_index);
        rstPDFPushLZWDecoder(stream, early_change(parameters));
        predicted(stream, parameters);
    } else if (std::strcmp(filter, "DCTDecode") == 0) {
        // No decoder is pushed for DCT data: reads still deliver the coded bytes, and coding tells
        // the consumer what they are.
        stream->coding = PDF_CODING_DCT;
        stream->black_is_1 = -1;
        stream->color_transform = color_transform(decode_parameters(dictionary, parameter_index));
    } else if (std::strcmp(filter, "CCITTFaxDecode") == 0) {
        const int width = required_integer(dictionary, "Width");
        // The value is not used here; the call makes a missing or mistyped /Height fail before the
        // stream is accepted.
        required_integer(dictionary, "Height");
        int k = 0;
        // -1 stands for "not given", which keeps an absent /BlackIs1 distinct from an explicit
        // false.
        int black_is_1 = -1;
        int columns = kCcittDefaultColumns;
        const PdfObject* parameters = decode_parameters(dictionary, parameter_index);
        if (PdfList* p = rstPDFDictOf(parameters)) {
            const PdfObject* kv = rstPDFDictGet(p, "K");
            k = kv != nullptr && kv->type == PDF_INTEGER ? kv->integer : 0;
            const PdfObject* bv = rstPDFDictGet(p, "BlackIs1");
            black_is_1 = bv != nullptr && bv->type == PDF_BOOLEAN ? bv->integer : -1;
            // Rows that each start on a byte boundary: the decoders the records lead to read the rows
            // as one run of bits, so such data would come out garbled; refused.
            if (const PdfObject* av = rstPDFDictGet(p, "EncodedByteAlign")) {
                if (av->type != PDF_BOOLEAN) {
                    rstPDFRaise(PDF_CODE_TYPE);
                }
                if (av->integer != 0) {
                    rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
                }
            }
            if (const PdfObject* cv = rstPDFDictGet(p, "Columns")) {
                if (cv->type != PDF_INTEGER) {
                    rstPDFRaise(PDF_CODE_TYPE);
                }
                columns = cv->integer;
            }
        }
        if (k > 0) {
            rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
        }
        // An image without /Columns passes only when its /Width is 1728, the default.
        if (columns != width) {
            // Rows coded at another width than the image's: no reader agrees on what the page shows.
            rstPDFRaise(PDF_CODE_BAD_VALUE);
        }
        // A negative /K selects Group 4 and 0 one-dimensional rows; the mixed coding of positive
        // values was refused above.
        stream->coding = k < 0 ? PDF_CODING_G4 : PDF_CODING_CCITT_1D;
        stream->black_is_1 = black_is_1;
    } else if (std::strcmp(filter, "JBIG2Decode") == 0 || std::strcmp(filter, "JPXDecode") == 0) {
        // The size is checked first, so an image without /Width or /Height reports that fault
        // rather than the unsupported coding.
        required_integer(dictionary, "Width");
        required_integer(dictionary, "Height");
        rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
    } else {
        // A filter this parser does not know: its bytes are no image it can read.
        rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
    }
}
