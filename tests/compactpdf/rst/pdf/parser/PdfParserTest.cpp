// The PDF parser on small files made by the test: tokens and objects, stream filters against known
// vectors and zlib, the content interpreter's image records, the document structure, and a malformed-input
// table where every file ends with its code (no crash, no hang, no leak under ASan).

#include "tests/compactpdf/rst/pdf/parser/PdfParserTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace pdfparsetest;

// ---------------------------------------------------------------------------------------------------
// Tokens and objects

struct ObjectCase {
    const char* reason;
    std::string text;
    int code;          // expected raise, 0 for none
    int32_t type;      // of the object read
    // Compared for integers and reals too, so those rows carry an empty string here. Rows with a
    // raised code leave the type, bytes and number as fillers, since the loop moves on before
    // comparing them.
    std::string bytes; // strings and names
    double number;     // integers and reals
};

// Each row is read by a parser of its own, so a raise in one row leaves nothing behind for the
// next. The value of with_parser is compared with the row's code; the object itself is examined
// only after a read that raised nothing.
TEST(PdfParserObjectTest, TokensBecomeTheObjectsTheyWrite) {
    const std::string long_name = "/" + std::string(5000, 'a');
    // Two levels of escapes meet in these rows. "(x\by)" hands the parser the single byte 8, while
    // "(x\\by)" hands it a backslash and a b, which the parser has to turn into byte 8 itself.
    // Texts with a zero byte are built with an explicit length, because a std::string made from a
    // plain literal would stop at that byte: the byte-order row is 6 bytes of text for 4 bytes of
    // string.
    const std::vector<ObjectCase> cases = {
        {"nested parentheses are part of the string", "(a(b)c)", 0, PDF_STRING, "a(b)c", 0},
        {"three octal digits", "(\\101)", 0, PDF_STRING, "A", 0},
        {"two octal digits", "(\\60)", 0, PDF_STRING, "0", 0},
        {"one octal digit before the end", "(\\0)", 0, PDF_STRING, std::string(1, '\0'), 0},
        {"a raw backspace is a byte like any other", "(x\by)", 0, PDF_STRING, "x\by", 0},
        {"an escaped backspace", "(x\\by)", 0, PDF_STRING, "x\by", 0},
        {"backslash before CR LF continues the line", "(a\\\r\nb)", 0, PDF_STRING, "ab", 0},
        {"an unescaped CR LF reads as LF", "(a\r\nb)", 0, PDF_STRING, "a\nb", 0},
        {"escaped CR and LF", "(\\r\\n)", 0, PDF_STRING, "\r\n", 0},
        {"zero bytes inside", std::string("(\xFE\xFF\0A)", 6), 0, PDF_STRING, std::string("\xFE\xFF\0A", 4),
         0},
        {"string without its end", "(abc", PDF_CODE_SYNTAX, 0, "", 0},
        {"hex string with blanks and lower case", "<48 65 6C6C 6f>", 0, PDF_STRING, "Hello", 0},
        {"odd hex string: last digit followed by 0", "<414>", 0, PDF_STRING, "A@", 0},
        {"a G among the hex digits", "<4G>", PDF_CODE_SYNTAX, 0, "", 0},
        {"name with a #-escape", "/A#42C", 0, PDF_NAME, "ABC", 0},
        {"name with a cut #-escape", "/A#4 ", PDF_CODE_SYNTAX, 0, "", 0},
        {"real with a minus after the point", "1.-5", 0, PDF_REAL, "", 1.5},
        {"real without leading digits", "-.5", 0, PDF_REAL, "", -0.5},
        {"a plus alone is the integer 0", "+", 0, PDF_INTEGER, "", 0},
        {"integer beyond 32 bits becomes a real", "4294967296", 0, PDF_REAL, "", 4294967296.0},
        {"name longer than the token buffer", long_name, PDF_CODE_SYNTAX, 0, "", 0},
        {"string longer than the token buffer", "(" + std::string(5000, 'x') + ")", PDF_CODE_SYNTAX, 0, "",
         0},
        {"hex string longer than the token buffer", "<" + std::string(9000, 'A') + ">", PDF_CODE_SYNTAX, 0,
         "", 0},
        {"number longer than the token buffer", std::string(5000, '7'), PDF_CODE_SYNTAX, 0, "", 0},
        {"keyword longer than the token buffer", std::string(5000, 'k'), PDF_CODE_SYNTAX, 0, "", 0},
        {"an unknown keyword", "bogus", PDF_CODE_SYNTAX, 0, "", 0},
        {"a closing bracket where an object is expected", "]", PDF_CODE_SYNTAX, 0, "", 0},
        {"an array without its end", "[1 2", PDF_CODE_SYNTAX, 0, "", 0},
        {"R without its numbers", "[R]", PDF_CODE_STACK_EMPTY, 0, "", 0},
        {"a reference of a name", "[/a 0 R]", PDF_CODE_TYPE, 0, "", 0},
        {"a dictionary key that is not a name", "<< 1 2 >>", PDF_CODE_TYPE, 0, "", 0},
        {"the keyword stream as a dictionary value", "<< /A stream >>", PDF_CODE_SYNTAX, 0, "", 0},
        {"deep nesting ends with the data, not the machine stack", std::string(100000, '['), PDF_CODE_SYNTAX,
         0, "", 0},
        {"nesting deeper than the pool holds", std::string(1000000, '['), PDF_CODE_NO_MEMORY, 0, "", 0},
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.reason);
        PdfObject copy{};
        std::string bytes;
        // The added blank puts a delimiter after the last token, so a number, name or keyword at
        // the end of a row ends at white space and not at the end of the data. Strings are closed
        // by their own bracket and don't depend on it.
        const int code = with_parser(c.text + " ", [&] {
            PdfStream* s = rstPDFStreamMake(0, -1);
            PdfObject* o = rstPDFReadObject(s);
            // The struct is copied out while the parser is still running. The copy's pointer still
            // refers to the parser's own memory, so after the callback only the type and the
            // numeric fields of the copy are read; the bytes behind the pointer go into a separate
            // string just below.
            copy = *o;
            if (o->type == PDF_STRING || o->type == PDF_NAME) {
                // The length comes from the object and not from a terminating zero, since a PDF
                // string may hold zero bytes: the row "(\0)" must come out as one byte, not as an
                // empty string.
                bytes.assign(static_cast<const char*>(o->pointer), static_cast<size_t>(o->length));
            }
        });
        // A wrong code ends the whole test here, so the rows after it are not run. The trace with
        // the row's reason tells which one it was.
        ASSERT_EQ(code, c.code);
        if (c.code != 0) {
            continue;
        }
        EXPECT_EQ(copy.type, c.type);
        EXPECT_EQ(bytes, c.bytes);
        if (c.type == PDF_INTEGER) {
            // The expected value is held as a double for both number types and narrowed here; the
            // integer rows use values that a double holds exactly.
            EXPECT_EQ(copy.integer, static_cast<int32_t>(c.number));
        } else if (c.type == PDF_REAL) {
            // Compared in single precision, as the object stores its reals. 4294967296 is 2 to the
            // power 32, which a float holds exactly, so the row beyond 32 bits loses nothing in
            // the conversion.
            EXPECT_FLOAT_EQ(copy.real, static_cast<float>(c.number));
        }
    }
}

TEST(PdfParserObjectTest, ArraysAndDictionariesKeepFileOrder) {
    // The array is written with five tokens, 1 0 R 5 (s), but must end up with three elements: on
    // reading R the parser folds the two integers before it into one reference. The key /A appears
    // twice with different values, so that the lookup shows which of them is found.
    const int code = with_parser("<< /A 1 /B [1 0 R 5 (s)] /A 2 >> ", [&] {
        PdfStream* s = rstPDFStreamMake(0, -1);
        PdfObject* o = rstPDFReadObject(s);
        // A failed ASSERT inside the lambda leaves only the lambda, not the test, so the check of
        // the returned code at the end still runs.
        ASSERT_EQ(o->type, PDF_DICTIONARY);
        auto* d = static_cast<PdfList*>(o->pointer);
        EXPECT_EQ(rstPDFDictGetRaw(d, "A")->integer, 1) << "a repeated key: the first entry wins";
        PdfObject* b = rstPDFDictGetRaw(d, "B");
        ASSERT_EQ(b->type, PDF_ARRAY);
        auto* a = static_cast<PdfList*>(b->pointer);
        // Asserted before the elements are fetched, so the indexes 0 to 2 used below are known to
        // lie inside the array.
        ASSERT_EQ(rstPDFListCount(a), 3);
        const PdfObject* ref = rstPDFArrayGetRaw(a, 0);
        ASSERT_EQ(ref->type, PDF_REFERENCE);
        EXPECT_EQ(static_cast<PdfReference*>(ref->pointer)->number, 1);
        EXPECT_EQ(rstPDFArrayGetRaw(a, 1)->integer, 5);
        EXPECT_EQ(rstPDFArrayGetRaw(a, 2)->type, PDF_STRING);
    });
    EXPECT_EQ(code, 0);
}

// ---------------------------------------------------------------------------------------------------
// Filters

// PNG row filters (ISO/IEC 15948, 9.2) of rows of row_bytes with bpp bytes per pixel, row type `type`.
std::string png_filter(const std::string& raw, int row_bytes, int bpp, int type) {
    std::string out;
    // The row above the first one counts as zeros, so for the first row Up leaves the bytes
    // unchanged and Average halves the left neighbour alone.
    std::string prev(static_cast<size_t>(row_bytes), '\0');
    // The length of raw must be a multiple of row_bytes: a shorter last row would be indexed past
    // its end in the loop below. The tests pass 60 bytes in rows of 6, giving 10 rows of 7 coded
    // bytes with the type byte in front.
    for (size_t at = 0; at < raw.size(); at += static_cast<size_t>(row_bytes)) {
        const std::string row = raw.substr(at, static_cast<size_t>(row_bytes));
        out.push_back(static_cast<char>(type));
        for (int i = 0; i < row_bytes; ++i) {
            // The samples are widened through uint8_t because char may be signed. Byte 0x80 would
            // otherwise read as -128, and the average of 0x80 and 0 would come out as -64 where
            // the filter needs 64.
            const int x = static_cast<uint8_t>(row[static_cast<size_t>(i)]);
            const int a = i >= bpp ? static_cast<uint8_t>(row[static_cast<size_t>(i - bpp)]) : 0;
            const int b = static_cast<uint8_t>(prev[static_cast<size_t>(i)]);
            const int c = i >= bpp ? static_cast<uint8_t>(prev[static_cast<size_t>(i - bpp)]) : 0;
            int pred = 0;
            if (type == 1) {
                pred = a;
            } else if (type == 2) {
                pred = b;
            } else if (type == 3) {
                // The sum is formed in int, before the halving, so it doesn't wrap at 8 bits: 200
                // and 100 give 150, whereas a sum cut to a byte would be 44 and give 22.
                pred = (a + b) / 2;
            } else if (type == 4) {
                // The Paeth predictor takes whichever neighbour lies closest to a + b - c. With a
                // = 10, b = 20 and c = 15, p is 15, the distances are 5, 5 and 0, and c is chosen.
                // On a tie the order is left, above, upper left, and a decoder has to break ties
                // the same way or its rows drift apart from the input.
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The difference is stored modulo 256: x = 5 with a prediction of 10 gives -5, kept as
            // 251. A decoder adds 10 back and gets 261, which is 5 again in a byte.
            out.push_back(static_cast<char>(x - pred));
        }
        // The next row is predicted from the raw bytes of this row and not from the filtered ones,
        // because a decoder has already undone this row when it reaches the next.
        prev = row;
    }
    return out;
}

// A pseudo-random ramp: every byte value appears, neighbours differ.
std::string ramp(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // Neighbours differ by 37, or by 38 where i / 7 steps up, modulo 256: i = 6 gives 222 and
        // i = 7 gives 4. A predictor that picks the wrong neighbour therefore yields other bytes,
        // which data of equal neighbours would hide.
        s.push_back(static_cast<char>((i * 37 + i / 7) & 0xFF));
    }
    return s;
}

// The given entries stand before the /Length written here. A dictionary lookup finds the first of
// two equal keys, so a case can put its own /Length in the entries and override the true one, as
// the row with 99999 does. The true length counts the data alone, without the line end after the
// keyword stream or the one before endstream.
std::string stream_object(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\n";
}

TEST(PdfParserFilterTest, DecodersGiveTheKnownBytes) {
    // One input serves three layouts because 6 bytes make a whole row in each: two RGB pixels of 8
    // bits, three 16-bit samples, or four RGB pixels of 4 bits (4 x 12 = 48 bits). In the LZW data
    // below, five 9-bit codes are 45 bits, so three zero bits fill up the sixth byte; code 258 is
    // the first table entry, AB, made when B follows A.
    const std::string raw = ramp(6 * 10); // 10 rows of 2 RGB pixels, or of 3 16-bit grey samples
    // LZW (ISO 32000-1, 7.4.4.2): 9-bit codes 256 65 66 258 257, most significant bit first.
    const std::string lzw_abab("\x80\x10\x48\x50\x28\x08", 6);
    // The same ramp as 1-bit and 4-bit TIFF predictor data: each component minus its left neighbour.
    struct Case {
        const char* reason;
        std::string entries;
        // The data bytes as they stand in the stream, before any decoding.
        std::string data;
        int code;
        std::string expected;
    };
    // Not const, since the predictor cases are added further down. Run-length literals are split
    // into pieces such as "\x02" "abc" because a hex escape in C++ swallows the hex digits after
    // it, so "\x02abc" would be one escape. In that row 2 copies the three bytes abc, 254 repeats
    // x 257 - 254 = 3 times and 128 ends the data. In base 85, a partial group of two characters
    // such as DZ gives one byte, the o of Hello.
    std::vector<Case> cases = {
        {"hex", "/Filter /ASCIIHexDecode", "48656C6C6F>", 0, "Hello"},
        {"hex: a lone last digit reads as followed by 0", "/Filter /ASCIIHexDecode", "4865 6>", 0, "He`"},
        {"hex: a lone last digit at the end of the data", "/Filter /ASCIIHexDecode", "48656", 0, "He`"},
        {"hex: a Z among the digits", "/Filter /ASCIIHexDecode", "48Z5>", PDF_CODE_SYNTAX, ""},
        {"base 85: a full group and a partial one", "/Filter /ASCII85Decode", "87cURDZ~>", 0, "Hello"},
        {"base 85: four bytes of 255", "/Filter /ASCII85Decode", "s8W-!~>", 0, "\xFF\xFF\xFF\xFF"},
        {"base 85: z is four zero bytes", "/Filter /ASCII85Decode", "z~>", 0, std::string(4, '\0')},
        {"base 85: the data ends without ~>", "/Filter /ASCII85Decode", "87cUR", 0, "Hell"},
        {"base 85: a byte outside the alphabet", "/Filter /ASCII85Decode", "87{UR", PDF_CODE_SYNTAX, ""},
        {"run length: literal, repeat, end", "/Filter /RunLengthDecode",
         "\x02"
         "abc\xFEx\x80",
         0, "abcxxx"},
        {"run length: 128 first gives nothing", "/Filter /RunLengthDecode",
         "\x80"
         "abc",
         0, ""},
        {"run length: a literal cut short ends at the last byte", "/Filter /RunLengthDecode",
         "\x05"
         "ab",
         0, "ab"},
        {"LZW: clear, A, B, 258, end", "/Filter /LZWDecode", lzw_abab, 0, "ABAB"},
        {"LZW: /EarlyChange not a number", "/Filter /LZWDecode /DecodeParms << /EarlyChange (0) >>", lzw_abab,
         PDF_CODE_TYPE, ""},
        {"LZW: /EarlyChange other than 0 or 1", "/Filter /LZWDecode /DecodeParms << /EarlyChange 2 >>",
         lzw_abab, PDF_CODE_SYNTAX, ""},
        {"flate", "/Filter /FlateDecode", zlib_of(raw), 0, raw},
        {"flate in a one-element array", "/Filter [/FlateDecode]", zlib_of(raw), 0, raw},
        {"flate: parameters without a predictor pass through",
         "/Filter /FlateDecode /DecodeParms << /Columns 4 >>", zlib_of(raw), 0, raw},
        {"flate: corrupt data", "/Filter /FlateDecode", std::string("\x78\x9c\xff\xff\xff\xff", 6),
         PDF_CODE_ENCRYPTED, ""},
        {"flate: truncated data ends the bytes", "/Filter /FlateDecode", zlib_of(raw).substr(0, 12), 0, "*"},
        {"a filter array of two", "/Filter [/ASCIIHexDecode /FlateDecode]", "00>", PDF_CODE_NOT_SUPPORTED,
         ""},
        {"an unknown filter is refused", "/Filter /Whatever", "abc", PDF_CODE_NOT_SUPPORTED, ""},
        {"JPX is refused", "/Filter /JPXDecode /Width 1 /Height 1", "abc", PDF_CODE_NOT_SUPPORTED, ""},
        {"CCITT with K > 0 is refused", "/Filter /CCITTFaxDecode /Width 8 /Height 1 /DecodeParms << /K 1 >>",
         "abc", PDF_CODE_NOT_SUPPORTED, ""},
        {"predictor with a parameter of the wrong type",
         "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns (4) >>", zlib_of(raw), PDF_CODE_TYPE,
         ""},
        {"PNG row type above 4", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2 >>",
         zlib_of(std::string("\x07\x01\x02", 3)), PDF_CODE_SYNTAX, ""},
        {"a /Length past the end of the file", "/Filter /FlateDecode /Length 99999", zlib_of(raw),
         PDF_CODE_BAD_VALUE, ""},
    };
    // Every PNG row type, with the left neighbour one whole pixel back (3 bytes of RGB, 2 of 16-bit grey).
    for (int type = 0; type <= 4; ++type) {
        // The row types 0 to 4 are tried under /Predictor 15, 12 and 10. For the values from 10 up
        // the type byte in front of each row decides how the row is undone, so the three cases
        // must decode alike whatever the number in the dictionary says.
        cases.push_back({"PNG rows of RGB pixels",
                         "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 2 >>",
                         zlib_of(png_filter(raw, 6, 3, type)), 0, raw});
        cases.push_back(
            {"PNG rows of 16-bit samples",
             "/Filter /FlateDecode /DecodeParms << /Predictor 12 /BitsPerComponent 16 /Columns 3 >>",
             zlib_of(png_filter(raw, 6, 2, type)), 0, raw});
        // Three components of 4 bits are 12 bits, one and a half bytes, and the PNG rule rounds
        // the distance to the left neighbour up to whole bytes. A distance of 1, from rounding
        // down, would make the types 1, 3 and 4 decode wrongly.
        cases.push_back({"PNG rows of 4-bit RGB pixels (2 bytes a pixel after rounding up)",
                         "/Filter /FlateDecode /DecodeParms << /Predictor 10 /Colors 3 /BitsPerComponent 4 "
                         "/Columns 4 >>",
                         zlib_of(png_filter(raw, 6, 2, type)), 0, raw});
    }
    // TIFF predictor 2 at 8 bits: bytes minus the same component of the pixel on the left.
    {
        std::string coded = raw;
        for (size_t row = 0; row < 10; ++row) {
            // The body sees i as 5, 4 and 3, since the condition is tested before the decrement
            // takes effect in the body. Bytes 0 to 2 are the row's first pixel; it has no pixel on
            // its left and stays as it is.
            for (size_t i = 6; i-- > 3;) {
                coded[row * 6 + i] = static_cast<char>(raw[row * 6 + i] - raw[row * 6 + i - 3]);
            }
        }
        cases.push_back({"TIFF predictor of 8-bit RGB",
                         "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 3 /Columns 2 >>",
                         zlib_of(coded), 0, raw});
    }
    // TIFF predictor 2 at 1 bit: 0 1 1 0 | 1 0 0 0 is the differences 0 1 0 1 | 1 1 0 0.
    cases.push_back({"TIFF predictor of 1-bit samples",
                     "/Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 1 /Columns 8 >>",
                     zlib_of("\x5C"), 0, "\x68"});
    // TIFF predictor 2 at 4 bits: samples 1 3 6 A are stored as 1 2 3 4.
    cases.push_back({"TIFF predictor of 4-bit samples",
                     "/Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 4 /Columns 4 >>",
                     zlib_of("\x12\x34"), 0, "\x13\x6A"});
    // TIFF predictor 2 at 16 bits: 0x01FF then 0x0201 is stored as 0x01FF, 0x0002.
    cases.push_back({"TIFF predictor of 16-bit samples",
                     "/Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 16 /Columns 2 >>",
                     zlib_of(std::string("\x01\xFF\x00\x02", 4)), 0, std::string("\x01\xFF\x02\x01", 4)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string out;
        // The helper hands back the code of the read and fills out with the decoded bytes. The
        // bytes are compared only for rows that expect no code.
        const int code = decoded_stream(stream_object(c.entries, c.data), &out);
        ASSERT_EQ(code, c.code);
        // The single star marks the truncated row and is not taken as literal output. How many
        // bytes can be decoded from the first 12 coded ones is left open; what comes out must be
        // shorter than the input and agree with its beginning.
        if (c.code == 0 && c.expected == "*") {
            EXPECT_LT(out.size(), raw.size());
            EXPECT_EQ(out, raw.substr(0, out.size()));
        } else if (c.code == 0) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

TEST(PdfParserFilterTest, LzwFollowsTheGrowingCodeWidth) {
    // An encoder of ISO 32000-1, 7.4.4.2 over enough data to pass 9, 10, 11 and 12 bits and a table
    // reset, with the width growing one code early (the default) or, with /EarlyChange 0, when the table
    // needs it: the decoder must give the input back either way.
    std::string input;
    for (int i = 0; i < 30000; ++i) {
        // Eight letters give many repeated strings, so the table entries grow long while the input
        // still fills the table. The largest square, 29999 x 29999, is below 2 to the power 31, so
        // the int expression doesn't overflow.
        input.push_back(static_cast<char>("ABCDEFGH"[(i * i + i / 3) % 8]));
    }
    struct Case {
        // What the encoder below does, while entries is what the decoder is told. The two have to
        // agree: if one side widened its codes a step before the other, every code after that
        // point would be cut at the wrong bit. The first two rows encode alike, as an absent
        // /EarlyChange means 1.
        int early;
        const char* entries;
    };
    const Case cases[] = {
        {1, "/Filter /LZWDecode"},
        {1, "/Filter /LZWDecode /DecodeParms << /EarlyChange 1 >>"},
        {0, "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string out;
        uint32_t bits = 0;
        int count = 0;
        // Packs codes with the most significant bit first. For the clear code, 256 in 9 bits, the
        // byte 0x80 goes out and one zero bit stays behind; the next code, 65, is put after that
        // bit and gives the byte 0x10. At most 7 bits are left over, so with a 12-bit code no more
        // than 19 live bits are in the 32-bit buffer. Bits already written drift out at the top or
        // are cut off by the cast to char.
        auto put = [&](int code, int width) {
            bits = (bits << width) | static_cast<uint32_t>(code);
            count += width;
            while (count >= 8) {
                out.push_back(static_cast<char>(bits >> (count - 8)));
                count -= 8;
            }
        };
        std::map<std::string, int> table;
        auto reset = [&] {
            // Only the 256 single bytes go back in. Codes 256 (clear) and 257 (end) name no
            // string, which is why the first free code is 258 and next starts there.
            table.clear();
            for (int i = 0; i < 256; ++i) {
                table[std::string(1, static_cast<char>(i))] = i;
            }
        };
        reset();
        int width = 9;
        int next = 258;
        // The data opens with a clear code, so the decoder starts from a fresh table at 9 bits.
        put(256, width);
        std::string w;
        for (char ch : input) {
            // w is the longest string so far that has a code. While w plus the new byte has one
            // too, nothing is written and w grows; the first time it has none, the code of w goes
            // out and the longer string gets the next free number. Every single byte is in the
            // table, so w is never empty when its code is sent.
            const std::string wc = w + ch;
            if (table.count(wc) != 0) {
                w = wc;
                continue;
            }
            put(table[w], width);
            table[wc] = next++;
            // For early = 1 the width goes from 9 to 10 bits when next reaches 512: the largest
            // code given out is 511, which would still fit in 9 bits, so this is one code early.
            // For early = 0 it happens at 513, when code 512 exists and may be sent next. The
            // width stops at 12 bits, the most that LZW codes may have here.
            if (next + c.early > (1 << width) && width < 12) {
                ++width;
            }
            if (next == 4095) {
                // The clear code is written at the present width, and only then does the width
                // fall back to 9. With the two swapped, the decoder, still reading 12-bit codes,
                // would take the clear code together with bits of the next one. The reset comes
                // before the codes run past what 12 bits can hold.
                put(256, width);
                reset();
                next = 258;
                width = 9;
            }
            // The byte that broke the match starts the next string. It is kept across a table
            // reset too, which works because a single byte has its code in the fresh table.
            w = std::string(1, ch);
        }
        // The last string is still waiting when the input ends, because a code is sent only when a
        // byte fails to extend w.
        put(table[w], width);
        put(257, width);
        if (count > 0) {
            // Fills the last byte with zero bits. From 1 to 7 bits can be left here, as put writes
            // out each full group of 8.
            put(0, 8 - count);
        }
        std::string decoded;
        ASSERT_EQ(decoded_stream(stream_object(c.entries, out), &decoded), 0);
        EXPECT_EQ(decoded, input);
    }
}

// ---------------------------------------------------------------------------------------------------
// Pages

/// The start of a JPEG stream: SOI and a baseline frame header of width x height of three components
/// (named 1, 2 and 3: YCbCr data) or one.
std::string jpeg_frame(int width, int height, int components = 3) {
    // The frame header stores both sizes as two bytes, high byte first, and the height before the
    // width. A width of 100 and a height of 80 give the bytes 0, 80, 0, 100.
    const std::string size = {static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                              static_cast<char>(width >> 8), static_cast<char>(width & 0xFF)};
    // The explicit 5 keeps the zero byte at the end of the literal, which is the high byte of the
    // segment's length. That length counts itself: 8 fixed bytes and 3 for each component, so 17
    // for colour and 11 for grey. The frame marker's second byte stands at index 3, and the case
    // of a progressive frame relies on that when it swaps the byte for 0xC2.
    std::string frame = std::string("\xFF\xD8\xFF\xC0\x00", 5) + static_cast<char>(8 + 3 * components) +
                        '\x08' + size + static_cast<char>(components);
    for (int i = 1; i <= components; ++i) {
        frame += std::string{static_cast<char>(i), '\x11', '\x00'}; // Ci, Hi Vi 1 x 1, Tqi 0
    }
    return frame;
}

// Gives the entries without the enclosing brackets, so that callers can append more, such as /Mask
// or /DecodeParms. The size written here is the dictionary's claim; the tests pair it with a frame
// header of the same or of another size.
std::string jpeg_image(int width, int height, const std::string& space = "/DeviceRGB") {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " /BitsPerComponent 8 /ColorSpace " + space + " /Filter /DCTDecode";
}

TEST(PdfParserPageTest, AnImagePlacedByCmGivesItsRecord) {
    const std::string data = jpeg_frame(100, 80) + "JPEGDATA";
    const std::string pdf = one_page("q 595 0 0 842 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                                     [&](PdfBuilder& b) { b.add_stream(5, jpeg_image(100, 80), data); });
    const Parsed p = parse_bytes(pdf);
    ASSERT_EQ(p.page, 0);
    EXPECT_EQ(p.end, 0);
    EXPECT_EQ(p.page_count, 1);
    EXPECT_EQ(p.version, 14);
    ASSERT_EQ(p.head.size(), static_cast<size_t>(kPdfImtHeadWords));
    EXPECT_EQ(p.head[0], kPdfImtMagic);
    // Device units are 1/600 inch and a point is 1/72 inch, so a point is 600 / 72 = 8.333333
    // units. 595 points give 4958.33 and 842 points 7016.67, and each goes to the nearest whole
    // unit.
    EXPECT_EQ(p.head[2], 4958u) << "595 x 8.333333 rounded";
    EXPECT_EQ(p.head[3], 7017u) << "842 x 8.333333 rounded up";
    EXPECT_EQ(p.head[4], 600u);
    EXPECT_EQ(p.head[6], 1u);
    EXPECT_EQ(p.head[7], 0xFFFFFFFFu) << "no /Rotate";
    ASSERT_EQ(p.records.size(), 1u);
    const Record& r = p.records[0];
    EXPECT_EQ(r.kind(), 1u);
    EXPECT_EQ(r.word(PDF_IMT_WIDTH), 100u);
    EXPECT_EQ(r.word(PDF_IMT_HEIGHT), 80u);
    EXPECT_EQ(r.word(PDF_IMT_CODING), 32u);
    EXPECT_EQ(r.word(PDF_IMT_COLOUR), 38u) << "YCbCr-coded DeviceRGB";
    EXPECT_EQ(r.word(PDF_IMT_DATA_LENGTH), data.size());
    // The record points into the file: offset and length cut exactly the coded bytes out of it,
    // frame header included. A JPEG image is thus handed on as it stands, not decoded by the
    // parser.
    EXPECT_EQ(pdf.substr(r.word(PDF_IMT_DATA_OFFSET), data.size()), data);
    // The matrix keeps its scale as floats but its origin as integers. The fourth value is
    // negative because PDF's y axis runs up and device rows run down, so the image's lower left
    // corner lies at row 7017, the bottom of the page, and the picture extends upwards from there.
    EXPECT_FLOAT_EQ(r.real(PDF_IMT_A), 4958.333f);
    EXPECT_FLOAT_EQ(r.real(PDF_IMT_A + 3), -7016.6665f);
    EXPECT_EQ(r.integer(PDF_IMT_E), 0);
    EXPECT_EQ(r.integer(PDF_IMT_E + 1), 7017);
    // The second word of the closing record is one more than the number of image records: 2 after
    // one image here, and 3 after a mask and its image in the test of masked images.
    EXPECT_EQ(p.end_record, (std::vector<uint32_t>{kPdfImtEndKind, 2u}));
}

// An image whose data cannot make what its dictionary claims is refused before anything of its size is
// made: JPEG data whose frame header (found past other segments, fill bytes and standalone markers) is of
// another size, or that has none; CCITT data of fewer bits than rows; more pixels than a page may have.
TEST(PdfParserPageTest, ImagesWhoseDataCannotMakeThemAreRefused) {
    const std::string frame = jpeg_frame(30, 40);
    // A segment's length counts its own two bytes, so 00 04 covers itself and the two bytes after
    // it. A search that left the length bytes out of the count would land two bytes too far and
    // miss the frame that follows.
    const std::string app0 = std::string("\xFF\xE0\x00\x04\x4A\x46", 6);
    struct Case {
        const char* why;
        std::string entries;
        std::string data;
        int code;
    };
    // The /DecodeParms dictionary is left open on purpose: each case adds its own /Columns and the
    // closing brackets. It ends in "-1 ", and the one-dimensional case cuts exactly those three
    // characters off to write "0 " in their place.
    const std::string ccittBegin = "/Type /XObject /Subtype /Image /Width 30 /Height 40 /BitsPerComponent 1 "
                                   "/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 ";
    const std::string ccitt = ccittBegin + "/Columns 30 >>";
    // The CCITT limits follow from the 40 rows: 5 bytes are 40 bits, one for each row, and are
    // accepted, while 4 bytes are 32 bits and are refused. The case without /Columns fails since
    // the default of 1728 is not the image's width of 30. The Adobe segment is split after \x0E
    // because the A of Adobe would be read as another hex digit; its last byte, 0, contradicts the
    // /ColorTransform 1 of the dictionary.
    const std::vector<Case> cases = {
        {"a frame of the dictionary's size", jpeg_image(30, 40), frame, 0},
        {"after an APP0 and fill bytes", jpeg_image(30, 40),
         frame.substr(0, 2) + app0 + "\xFF\xFF" + frame.substr(2), 0},
        {"a restart marker before the frame (the JPEG reader refuses it)", jpeg_image(30, 40),
         frame.substr(0, 2) + "\xFF\xD0" + frame.substr(2), PDF_CODE_BAD_VALUE},
        {"a frame of height 0 (the rows come with the data)", jpeg_image(30, 40), jpeg_frame(30, 0), 0},
        {"a progressive frame", jpeg_image(30, 40), frame.substr(0, 3) + "\xC2" + frame.substr(4), 0},
        {"a frame of another width", jpeg_image(30, 40), jpeg_frame(31, 40), PDF_CODE_BAD_VALUE},
        {"a frame of another height", jpeg_image(30, 40), jpeg_frame(30, 41), PDF_CODE_BAD_VALUE},
        {"a small frame in a large dictionary", jpeg_image(60000, 60000), frame, PDF_CODE_NOT_SUPPORTED},
        {"no SOI", jpeg_image(30, 40), frame.substr(2), PDF_CODE_BAD_VALUE},
        {"cut inside the frame header", jpeg_image(30, 40), frame.substr(0, 9), PDF_CODE_BAD_VALUE},
        {"a scan before any frame", jpeg_image(30, 40), std::string("\xFF\xD8\xFF\xDA\x00\x08", 6),
         PDF_CODE_BAD_VALUE},
        {"a segment length below 2", jpeg_image(30, 40), std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + frame,
         PDF_CODE_BAD_VALUE},
        {"bytes before the frame's marker (passed over, as the JPEG reader does)", jpeg_image(30, 40),
         std::string("\xFF\xD8\x00", 3) + frame.substr(2), 0},
        {"a grey frame under DeviceRGB", jpeg_image(30, 40), jpeg_frame(30, 40, 1), PDF_CODE_BAD_VALUE},
        {"a colour frame under DeviceGray", jpeg_image(30, 40, "/DeviceGray"), frame, PDF_CODE_BAD_VALUE},
        {"a grey frame under DeviceGray", jpeg_image(30, 40, "/DeviceGray"), jpeg_frame(30, 40, 1), 0},
        {"RGB data whose Adobe segment and /ColorTransform disagree",
         jpeg_image(30, 40) + " /DecodeParms << /ColorTransform 1 >>",
         frame.substr(0, 2) +
             std::string("\xFF\xEE\x00\x0E"
                         "Adobe\x00\x64\x00\x00\x00\x00\x00",
                         16) +
             frame.substr(2),
         PDF_CODE_BAD_VALUE},
        {"CCITT rows of another width than the image's", ccittBegin + "/Columns 31 >>",
         std::string(5, '\xFF'), PDF_CODE_BAD_VALUE},
        {"CCITT rows of the default 1728 columns", ccittBegin + ">>", std::string(5, '\xFF'),
         PDF_CODE_BAD_VALUE},
        {"CCITT data of a bit a row", ccitt, std::string(5, '\xFF'), 0},
        {"CCITT data of fewer bits than rows", ccitt, std::string(4, '\xFF'), PDF_CODE_BAD_VALUE},
        {"CCITT rows byte-aligned (the reader decodes unaligned rows only)",
         ccittBegin + "/Columns 30 /EncodedByteAlign true >>", std::string(40, '\x80'),
         PDF_CODE_NOT_SUPPORTED},
        {"CCITT one-dimensional rows byte-aligned",
         ccittBegin.substr(0, ccittBegin.size() - 3) + "0 /Columns 30 /EncodedByteAlign true >>",
         std::string(40, '\x80'), PDF_CODE_NOT_SUPPORTED},
        {"EncodedByteAlign false", ccittBegin + "/Columns 30 /EncodedByteAlign false >>",
         std::string(5, '\xFF'), 0},
        {"EncodedByteAlign that is no boolean", ccittBegin + "/Columns 30 /EncodedByteAlign 1 >>",
         std::string(5, '\xFF'), PDF_CODE_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The page is the same for all cases and only object 5 changes, so the page's code comes
        // from the image's entries and data. An accepted image must also leave its one record, so
        // a page that silently dropped the image would fail the check.
        const std::string pdf = one_page("q 300 0 0 400 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                                         [&](PdfBuilder& b) { b.add_stream(5, c.entries, c.data); });
        const Parsed p = parse_bytes(pdf);
        EXPECT_EQ(p.page, c.code);
        if (c.code == 0) {
            EXPECT_EQ(p.records.size(), 1u);
        }
    }
}

// A page read for its records only (what a page header needs) decodes no image: a Flate image's record
// is the one a decoding read makes, with no data behind it. Both reads refuse data that cannot make its
// image's bytes (more than its coded length could decode to); data that merely ends early is found by the
// decoding read alone.
TEST(PdfParserPageTest, ARecordsOnlyReadDecodesNoImage) {
    const std::string grey = "/Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray /Filter /FlateDecode";
    // 64 x 48 = 3072 bytes, one for each pixel. The row that ends early drops the first 64 of them
    // and so holds 47 rows, a shortfall that shows only when the data is decoded.
    const std::string rows(64 * 48, '\x80');
    struct Case {
        const char* why;
        std::string entries;
        std::string data;
        int decoded_code;
        int records_code;
    };
    // The last case claims 4000 x 3000 = 12000000 bytes from the few coded bytes of a plain
    // 3072-byte area. Deflate can expand its input by a little over a thousand times at most, so
    // the claim can be refused from the coded length alone, and both ways of reading must do so.
    const std::vector<Case> cases = {
        {"a whole image", grey, zlib_of(rows), 0, 0},
        {"data that ends a row early", grey, zlib_of(rows.substr(64)), PDF_CODE_BAD_VALUE, 0},
        {"a few bytes claiming 4000 x 3000 pixels",
         "/Type /XObject /Subtype /Image /Width 4000 /Height 3000 /BitsPerComponent 8 /ColorSpace "
         "/DeviceGray "
         "/Filter /FlateDecode",
         zlib_of(rows), PDF_CODE_BAD_VALUE, PDF_CODE_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string pdf = one_page("q 64 0 0 48 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                                         [&](PdfBuilder& b) { b.add_stream(5, c.entries, c.data); });
        const Parsed decoded = parse_bytes(pdf);
        const Parsed records = parse_bytes(pdf, 1, PageRead::RecordsOnly);
        EXPECT_EQ(decoded.page, c.decoded_code);
        EXPECT_EQ(records.page, c.records_code);
        if (c.records_code != 0) {
            continue;
        }
        ASSERT_EQ(records.records.size(), 1u);
        // The record announces decoded data and its full length although this read decoded
        // nothing, while data_bytes tells what is really held. Whoever takes a record from such a
        // read must not look for image bytes behind it.
        EXPECT_EQ(records.records[0].word(PDF_IMT_CODING), kPdfImtCodingDecoded);
        EXPECT_EQ(records.records[0].word(PDF_IMT_DATA_LENGTH), rows.size());
        EXPECT_EQ(records.records[0].data_bytes, 0u) << "nothing decoded";
        if (c.decoded_code == 0) {
            ASSERT_EQ(decoded.records.size(), 1u);
            // Compared word for word, so a field that came to differ between the two ways of
            // reading would show up here. Only the amount of data behind the record may differ.
            EXPECT_EQ(decoded.records[0].words, records.records[0].words);
            EXPECT_EQ(decoded.records[0].data_bytes, rows.size());
        }
    }
}

// A stencil's record is read where its 1 bits paint: uncoded data whose 0 samples paint (the default
// /Decode) is read into memory inverted, alone or as an image's /Mask; data whose 1 samples paint stays in
// the file, as does CCITT data whose black (decoded as 1) paints. CCITT data whose white would paint
// cannot be inverted and is refused.
TEST(PdfParserPageTest, StencilsAreReadWhereTheirOneBitsPaint) {
    const std::string stencil = "/Subtype /Image /Width 8 /Height 8 /ImageMask true";
    // Left open like the other CCITT parameters in these tests: a case may add /BlackIs1 before it
    // closes the dictionary.
    const std::string g4 = " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8";
    const std::string grey = "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray";
    struct Case {
        const char* why;
        std::string mask; // the stencil's dictionary entries
        bool masking;     // the stencil is the /Mask of a grey image, not painted itself
        int code;
        uint32_t coding; // of the stencil's record
    };
    const std::vector<Case> cases = {
        {"uncoded, 0 paints", stencil, false, 0, kPdfImtCodingDecoded},
        {"uncoded under Decode [1 0]: 1 paints", stencil + " /Decode [1 0]", false, 0, 1},
        {"CCITT, black (0) paints", stencil + g4 + " >>", false, 0, 17},
        {"CCITT under BlackIs1: white would paint", stencil + g4 + " /BlackIs1 true >>", false,
         PDF_CODE_NOT_SUPPORTED, 0},
        {"a mask, uncoded, 0 paints", stencil, true, 0, kPdfImtCodingDecoded},
        {"a mask under Decode [1 0]", stencil + " /Decode [1 0]", true, 0, 1},
        {"a mask in CCITT under Decode [1 0]: white would paint", stencil + " /Decode [1 0]" + g4 + " >>",
         true, PDF_CODE_NOT_SUPPORTED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string pdf =
            one_page("q 8 0 0 8 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>", [&](PdfBuilder& b) {
                if (c.masking) {
                    // A grey image of 8 x 8 pixels takes 64 bytes, while a stencil of the same
                    // size has one bit a pixel and takes the 8 bytes of DATADATA. Object 6 exists
                    // only where the image names it as its /Mask.
                    b.add_stream(5, grey + " /Mask 6 0 R", std::string(64, 'g'));
                    b.add_stream(6, c.mask, "DATADATA");
                } else {
                    b.add_stream(5, c.mask, "DATADATA");
                }
            });
        const Parsed p = parse_bytes(pdf);
        ASSERT_EQ(p.page, c.code);
        if (c.code != 0) {
            continue;
        }
        // A masked image makes two records with the mask's first, so index 0 is the stencil's
        // record in both arrangements. Its kind tells how it is used: 2 as a mask, 3 when painted
        // itself.
        ASSERT_EQ(p.records.size(), c.masking ? 2u : 1u);
        const Record& r = p.records[0];
        EXPECT_EQ(r.kind(), c.masking ? 2u : 3u);
        EXPECT_EQ(r.word(PDF_IMT_CODING), c.coding);
        // 8 rows of one byte are held in memory when the stencil had to be inverted; otherwise the
        // record refers to the data in the file and nothing is held.
        EXPECT_EQ(r.data_bytes, c.coding == kPdfImtCodingDecoded ? 8u : 0u);
        if (c.masking) {
            EXPECT_EQ(r.word(PDF_IMT_COLOUR), 1u) << "1 bits paint the image";
        }
    }
}

TEST(PdfParserPageTest, ThePageBoxCornerIsTheDeviceOrigin) {
    // An image that fills a CropBox away from the origin is placed at the top left of the page.
    const std::string pdf = one_page(
        "q 300 0 0 400 10 20 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
        [&](PdfBuilder& b) { b.add_stream(5, jpeg_image(30, 40), jpeg_frame(30, 40)); },
        "/MediaBox [0 0 612 792] /CropBox [10 20 310 420]");
    const Parsed p = parse_bytes(pdf);
    ASSERT_EQ(p.page, 0);
    ASSERT_EQ(p.records.size(), 1u);
    // The size comes from the CropBox, 310 - 10 = 300 points wide and 420 - 20 = 400 high, not
    // from the larger MediaBox. 400 points are 3333.33 units, rounded to 3333.
    EXPECT_EQ(p.head[2], 2500u) << "300 points are 2500 units, not the 2499.9998 of a float factor";
    EXPECT_EQ(p.head[3], 3333u);
    // The cm moves the image to 10 20, the corner of the CropBox. Taking that corner off again
    // gives column 0 and the bottom row 3333, so the image fills the page exactly; placed from the
    // MediaBox's corner it would be shifted.
    EXPECT_EQ(p.records[0].integer(PDF_IMT_E), 0);
    EXPECT_EQ(p.records[0].integer(PDF_IMT_E + 1), 3333);
}

TEST(PdfParserPageTest, ImageKindsAndColours) {
    struct Case {
        const char* reason;
        std::string content;
        std::string image;
        uint32_t kind;
        uint32_t coding;
        uint32_t colour;
        std::vector<uint32_t> fill;
    };
    // The closed form of the Group 4 parameters, whose /Columns has to equal the image's /Width of
    // 8.
    const std::string g4 = "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 >>";
    // The fill values show how components become bytes: 0.5 g is 127.5 and goes to 128, and 0.2,
    // 0.4 and 0.6 give 51, 102 and 153. The operators g and sc treat large values differently: 2 g
    // is limited to 255, but 1.5 sc is 382.5, goes to 383 and keeps its low 8 bits, 127. Rows that
    // set no colour expect black, the initial fill, also for images that don't use it.
    const std::vector<Case> cases = {
        {"an image mask is painted in the fill colour",
         "0 0 1 rg /Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ImageMask true " + g4,
         3,
         17,
         32,
         {0, 0, 255}},
        {"an image mask may leave out /BitsPerComponent, which can only be 1; no blanks between entries",
         "0 0 1 rg /Im0 Do",
         "/Subtype/Image/ImageMask true/Width 8/Height 8/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns "
         "8>>",
         3,
         17,
         32,
         {0, 0, 255}},
        {"a 1-bit grey image with /Decode [1 0] reads inverted",
         "/Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]",
         9,
         1,
         16,
         {0, 0, 0}},
        {"... and turned back by BlackIs1",
         "/Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0] "
         "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 /BlackIs1 true >>",
         7,
         17,
         16,
         {0, 0, 0}},
        {"a raw grey image",
         "0.5 g /Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray",
         1,
         1,
         16,
         {128, 128, 128}},
        {"a raw CMYK image",
         "/Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
         1,
         1,
         48,
         {0, 0, 0}},
        {"a named ICC space without alternate: RGB",
         "/Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /CS0",
         1,
         1,
         32,
         {0, 0, 0}},
        {"sc in DeviceRGB",
         "0.2 0.4 0.6 sc /Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ImageMask true",
         3,
         kPdfImtCodingDecoded,
         32,
         {51, 102, 153}},
        {"sc of one component keeps the low 8 bits",
         "/DeviceGray cs 1.5 sc /Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ImageMask true",
         3,
         kPdfImtCodingDecoded,
         16,
         {127, 127, 127}},
        {"g is clamped",
         "2 g /Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ImageMask true",
         3,
         kPdfImtCodingDecoded,
         16,
         {255, 255, 255}},
        {"invisible text objects are passed over, malformed tokens too",
         "BT 3 Tr /F1 12 Tf 10 10 Td (x) Tj 1 2 m ] bogus <4G> ET 1 0 0 rg /Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ImageMask true",
         3,
         kPdfImtCodingDecoded,
         32,
         {255, 0, 0}},
        {"a CalRGB space with the sRGB parameters",
         "/Im0 Do",
         "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace [/CalRGB << /WhitePoint [0.9505 "
         "1 "
         "1.089] /Gamma [2.222 2.222 2.222] /Matrix [0.4124 0.2126 0.0193 0.3576 0.71519 0.1192 0.1805 "
         "0.0722 "
         "0.9505] >>]",
         1,
         1,
         33,
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string pdf =
            one_page(c.content, "<< /XObject << /Im0 5 0 R >> /ColorSpace << /CS0 [/ICCBased 6 0 R] >> >>",
                     [&](PdfBuilder& b) {
                         b.add_stream(5, c.image, "DATADATA"); // 8 rows of 8 pixels
                         b.add_stream(6, "/N 3", "ICC");
                     });
        const Parsed p = parse_bytes(pdf);
        ASSERT_EQ(p.page, 0);
        // One record exactly: the text object full of malformed tokens must add none of its own
        // and must not stop the image after it.
        ASSERT_EQ(p.records.size(), 1u);
        const Record& r = p.records[0];
        EXPECT_EQ(r.kind(), c.kind);
        EXPECT_EQ(r.word(PDF_IMT_CODING), c.coding);
        EXPECT_EQ(r.word(PDF_IMT_COLOUR), c.colour);
        EXPECT_EQ(
            (std::vector<uint32_t>{r.word(PDF_IMT_FILL), r.word(PDF_IMT_FILL + 1), r.word(PDF_IMT_FILL + 2)}),
            c.fill);
    }
}

// A page shows only what its image records carry: text that paints glyphs and paths that are painted
// refuse the page (20), inside a text object too; text shown invisibly (render mode 3, an OCR layer over a
// scan) paints nothing and is counted, the page going on.
TEST(PdfParserPageTest, PaintedTextAndPathsRefuseThePageInvisibleTextIsCounted) {
    struct Case {
        const char* reason;
        std::string content;
        int page;
        int invisible;
    };
    // Balanced by q and Q and ending in a blank, so it leaves the graphics state as it was and a
    // case can append operators to it directly.
    const std::string image = "q 100 0 0 100 0 0 cm /Im0 Do Q ";
    // The count goes by the strings shown: two Tj in one invisible text object count 2. The render
    // mode belongs to the graphics state, which is why a 3 Tr before q still holds inside the text
    // object, and why the Q of "q 3 Tr Q" brings the visible mode back. Inside a text object a
    // path is refused when it is painted or made a clip, not when it is merely built and ended
    // with n.
    const std::vector<Case> cases = {
        {"the image alone", image, 0, 0},
        {"text stamped on the scan", image + "BT /F1 12 Tf 10 10 Td (Paid) Tj ET", 20, 0},
        {"stamped text before the image", "BT /F1 12 Tf 10 10 Td (Paid) Tj ET " + image, 20, 0},
        {"TJ, ' and the double quote paint too", image + "BT /F1 12 Tf [(a) 20 (b)] TJ (c) ' 1 2 (d) \" ET",
         20, 0},
        {"a line stroked inside a text object", image + "BT 0 0 m 50 50 l S ET", 20, 0},
        {"a rectangle filled inside a text object", image + "BT 10 10 20 20 re f ET", 20, 0},
        {"a shading inside a text object", image + "BT /Sh0 sh ET", 20, 0},
        {"text in fill-and-clip mode", image + "BT 4 Tr /F1 12 Tf (x) Tj ET", 20, 0},
        {"text in clip-only mode changes what follows", image + "BT 7 Tr /F1 12 Tf (x) Tj ET", 20, 0},
        {"an OCR layer: invisible text", image + "BT 3 Tr /F1 12 Tf 1 0 0 1 5 5 Tm (Paid) Tj (x) Tj ET", 0,
         2},
        {"the render mode set before the text object, kept by q", "q 3 Tr " + image + "BT (x) Tj ET Q", 0, 1},
        {"Q restores the visible mode", "q 3 Tr Q " + image + "BT (x) Tj ET", 20, 0},
        {"a path built and ended without painting in a text object", image + "BT 0 0 m 5 5 l n ET", 0, 0},
        // What viewers draw or apply inside a text object as anywhere.
        {"a Form XObject inside a text object", image + "BT /Fm0 Do ET", 20, 0},
        {"an inline image inside a text object", image + "BT BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI ET", 20,
         0},
        {"a graphics-state dictionary inside a text object", "BT /GS0 gs ET " + image, 20, 0},
        {"a clip inside a text object", "BT 10 10 50 50 re W n ET " + image, 20, 0},
        {"an even-odd clip inside a text object", "BT 10 10 50 50 re W* n ET " + image, 20, 0},
        {"a clip inside a text object inside q and Q", "q BT 10 10 50 50 re W n ET " + image + "Q", 20, 0},
        {"a triangle clip inside a text object", "BT 10 10 m 90 10 l 50 90 l h W n ET " + image, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The contents also name a font /F1 and a shading /Sh0 that the resources don't define.
        // The expected codes hold without them: invisible text passes with no font to be found,
        // and the shading is refused as a painting operator, not reported as missing.
        const std::string resources =
            "<< /XObject << /Im0 5 0 R /Fm0 6 0 R >> /ExtGState << /GS0 7 0 R >> >>";
        const std::string pdf = one_page(c.content, resources, [&](PdfBuilder& b) {
            b.add_stream(5, "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                         std::string(64, '\x40'));
            b.add_stream(6,
                         "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im0 5 "
                         "0 R >> >>",
                         image);
            b.add(7, "<< /Type /ExtGState /CA 0.5 /ca 0.5 >>");
        });
        const Parsed p = parse_bytes(pdf);
        EXPECT_EQ(p.page, c.page);
        // Records and the count of invisible text are compared only for a page that was read to
        // its end.
        if (c.page == 0) {
            EXPECT_EQ(p.records.size(), 1u);
            EXPECT_EQ(p.invisible_text, c.invisible);
        }
    }
}

// The reader draws no annotation: one a viewer shows refuses the page (20); a hidden one, and a link or a
// pop-up without an appearance of its own (viewers draw nothing for those), are passed over.
TEST(PdfParserPageTest, AnnotationsThatShowRefuseThePage) {
    struct Case {
        const char* reason;
        std::string annotation;
        int page;
    };
    // /F 2 sets the Hidden flag, which takes precedence over an appearance: the link with an /AP
    // is refused when shown and passed over when hidden.
    const std::vector<Case> cases = {
        {"a square", "/Subtype /Square", PDF_CODE_NOT_SUPPORTED},
        {"a hidden square", "/Subtype /Square /F 2", 0},
        {"a link without an appearance", "/Subtype /Link", 0},
        {"a link with an appearance of its own", "/Subtype /Link /AP << /N 6 0 R >>", PDF_CODE_NOT_SUPPORTED},
        {"a hidden link with an appearance", "/Subtype /Link /F 2 /AP << /N 6 0 R >>", 0},
        {"a pop-up without an appearance", "/Subtype /Popup", 0},
        {"a pop-up with an appearance of its own", "/Subtype /Popup /AP << /N 6 0 R >>",
         PDF_CODE_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The contents are empty and the resources too, so a refusal can come from the annotation
        // alone. The appearance stream, object 6, is in each file, whether or not the annotation
        // names it.
        const std::string pdf = one_page(
            "", "<< >>",
            [&](PdfBuilder& b) {
                b.add(5, "<< /Type /Annot /Rect [0 0 10 10] " + c.annotation + " >>");
                b.add_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
            },
            "/MediaBox [0 0 595 842] /Annots [5 0 R]");
        EXPECT_EQ(parse_bytes(pdf).page, c.page);
    }
}

TEST(PdfParserPageTest, AMaskedImageKeepsTheCodingOfEachStream) {
    // A JPEG image with a G4 stencil mask: the mask's record comes first, and opening the mask stream
    // must not change what the image's record says of the image's own data.
    const char* masks[] = {
        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 1 /ImageMask true "
        "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 16 >>",
        // An image mask needs no /BitsPerComponent.
        "/Subtype/Image/ImageMask true/Width 16/Height 16/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns "
        "16>>",
    };
    for (const char* mask : masks) {
        SCOPED_TRACE(mask);
        const std::string pdf = one_page(
            "q 100 0 0 100 10 20 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>", [&](PdfBuilder& b) {
                // The text after the frame header is a marker: finding it at the recorded offset
                // plus the header's size shows that the image's record still points to the JPEG
                // stream, not to the mask's data opened in between.
                b.add_stream(5, jpeg_image(16, 16) + " /Mask 6 0 R", jpeg_frame(16, 16) + "JPEGJPEG");
                b.add_stream(6, mask, "G4G4");
            });
        const Parsed p = parse_bytes(pdf);
        ASSERT_EQ(p.page, 0);
        ASSERT_EQ(p.records.size(), 2u);
        EXPECT_EQ(p.records[0].kind(), 2u);
        EXPECT_EQ(p.records[0].word(PDF_IMT_CODING), 17u);
        EXPECT_EQ(p.records[0].word(PDF_IMT_COLOUR), 1u) << "decoded CCITT marks painted pixels with 1";
        EXPECT_EQ(p.records[1].kind(), 1u);
        EXPECT_EQ(p.records[1].word(PDF_IMT_CODING), 32u);
        EXPECT_EQ(pdf.substr(p.records[1].word(PDF_IMT_DATA_OFFSET) + jpeg_frame(16, 16).size(), 8),
                  "JPEGJPEG");
        // Mask and image are laid on the page with the same origin. A difference here would shift
        // the mask against the picture it cuts out.
        EXPECT_EQ(p.records[0].integer(PDF_IMT_E), p.records[1].integer(PDF_IMT_E));
        EXPECT_EQ(p.end_record[1], 3u);
    }
}

TEST(PdfParserPageTest, SeveralUncodedImagesOnOnePage) {
    const std::string grey(6 * 4, '\x40');
    const std::string rgb(5 * 3 * 3, '\x80');
    // /Im0 is drawn twice, so its two records name the same bytes of the file and differ in their
    // place only. The images have different sizes, 24 bytes of grey and 5 x 3 x 3 = 45 bytes of
    // RGB, so a length or an offset carried over from the image before would be noticed.
    const std::string pdf = one_page(
        "q 60 0 0 40 0 0 cm /Im0 Do Q q 50 0 0 30 100 100 cm /Im1 Do Q q 60 0 0 40 200 0 cm /Im0 Do Q",
        "<< /XObject << /Im0 5 0 R /Im1 6 0 R >> >>", [&](PdfBuilder& b) {
            b.add_stream(5, "/Subtype /Image /Width 6 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                         grey);
            b.add_stream(6, "/Subtype /Image /Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
                         rgb);
        });
    const Parsed p = parse_bytes(pdf);
    ASSERT_EQ(p.page, 0);
    ASSERT_EQ(p.records.size(), 3u);
    const std::vector<std::string> data = {grey, rgb, grey};
    const std::vector<uint32_t> colours = {16, 32, 16};
    const std::vector<int32_t> lefts = {0, 833, 1667}; // 833.33 and 1666.67 units, rounded
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Record& r = p.records[i];
        EXPECT_EQ(r.word(PDF_IMT_CODING), 1u);
        EXPECT_EQ(r.word(PDF_IMT_COLOUR), colours[i]);
        EXPECT_EQ(pdf.substr(r.word(PDF_IMT_DATA_OFFSET), r.word(PDF_IMT_DATA_LENGTH)), data[i]);
        EXPECT_EQ(r.integer(PDF_IMT_E), lefts[i]);
    }
}

TEST(PdfParserPageTest, ImageEntriesBeyondWhatTheParserTakes) {
    // 2 x 2 pixels of three bytes need 12 bytes, which is the length of the data each case is
    // given. The failing entry is therefore the one the case names, not a lack of data.
    const std::string head = "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB ";
    struct Case {
        const char* reason;
        std::string entries;
        int code;
    };
    const std::vector<Case> cases = {
        {"a /Decode array longer than the parameter block", head + "/Decode [0 1 0 1 0 1 0 1 0 1]",
         PDF_CODE_TYPE},
        {"a colour-key /Mask longer than the parameter block", head + "/Mask [0 1 0 1 0 1 0 1 0 1]",
         PDF_CODE_TYPE},
        {"a colour-key /Mask", head + "/Mask [0 1 0 1 0 1]", PDF_CODE_NOT_SUPPORTED},
        {"a soft mask", head + "/SMask 6 0 R", PDF_CODE_NOT_SUPPORTED},
        {"4 bits per component",
         "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceRGB",
         PDF_CODE_NOT_SUPPORTED},
        {"JBIG2 data", head + "/Filter /JBIG2Decode", PDF_CODE_NOT_SUPPORTED},
        {"an Indexed space",
         "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 "
         "<000000FFFFFF>]",
         PDF_CODE_SYNTAX},
        {"a 1-bit image with a /Decode of three numbers",
         "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [0 1 0]",
         PDF_CODE_TYPE},
        {"no /Width", "/Subtype /Image /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
         PDF_CODE_MISSING},
        {"no /ColorSpace", "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8", PDF_CODE_MISSING},
        {"a CalRGB space with gamma 2.2",
         "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/CalRGB << /WhitePoint [0.9505 "
         "1 "
         "1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.4124 0.2126 0.0193 0.3576 0.71519 0.1192 0.1805 0.0722 "
         "0.9505] >>]",
         PDF_CODE_NOT_SUPPORTED},
        {"an ICC space of four components",
         "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased 6 0 R]",
         PDF_CODE_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string pdf = one_page("/Im0 Do", "<< /XObject << /Im0 5 0 R >> >>", [&](PdfBuilder& b) {
            b.add_stream(5, c.entries, "DATADATADATA");
            // This object plays two parts: it is a well-formed image for the case with a soft
            // mask, and by its /N of 4 the profile for the ICC case. For the other cases it is
            // just an object nothing refers to.
            b.add_stream(6, "/N 4 /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", "ICC");
        });
        const Parsed p = parse_bytes(pdf);
        EXPECT_EQ(p.page, c.code);
        // Closing the parser must succeed although the page has failed, so the page's error must
        // not stay behind in the state that the closing call reads.
        EXPECT_EQ(p.end, 0);
    }
}

TEST(PdfParserPageTest, PageBoxRotationAndContentsArrays) {
    struct Case {
        const char* reason;
        std::string page_entries;
        std::string content; // split at '|' into two content streams
        int code;
        uint32_t width;
        // The word ~0u means that no /Rotate was found. A negative angle is stored as its two's
        // complement, so -90 is compared after the same conversion.
        uint32_t rotate;
    };
    // The widths are points times 600 / 72: 612 gives 5100, 300 gives 2500, and /UserUnit 2 makes
    // 10200 of 5100. The q rows together fix the depth of the state stack at 19: twenty q fail,
    // and the state saved for /Annots leaves room for 18 more but not for 19. Inside a text object
    // a q too many is passed over instead.
    const std::vector<Case> cases = {
        {"CropBox inside the MediaBox", "/MediaBox [0 0 612 792] /CropBox [10 10 310 410]", "", 0, 2500, ~0u},
        {"CropBox outside the MediaBox", "/MediaBox [0 0 612 792] /CropBox [700 0 800 10]", "",
         PDF_CODE_BAD_VALUE, 0, 0},
        {"MediaBox naming its upper-right corner first", "/MediaBox [612 792 0 0]", "", 0, 5100, ~0u},
        {"MediaBox naming its upper-left corner first", "/MediaBox [0 792 612 0]", "", 0, 5100, ~0u},
        {"CropBox naming its upper-right corner first", "/MediaBox [0 0 612 792] /CropBox [310 410 10 10]",
         "", 0, 2500, ~0u},
        {"MediaBox of no width", "/MediaBox [612 0 612 792]", "", PDF_CODE_BAD_VALUE, 0, 0},
        {"Rotate 90", "/MediaBox [0 0 612 792] /Rotate 90", "", 0, 5100, 90},
        {"Rotate -90 kept as found", "/MediaBox [0 0 612 792] /Rotate -90", "", 0, 5100,
         static_cast<uint32_t>(-90)},
        {"Rotate 450", "/MediaBox [0 0 612 792] /Rotate 450", "", 0, 5100, 450},
        {"Rotate 45", "/MediaBox [0 0 612 792] /Rotate 45", "", PDF_CODE_ROTATE, 0, 0},
        {"UserUnit 2 doubles the page", "/MediaBox [0 0 612 792] /UserUnit 2", "", 0, 10200, ~0u},
        {"UserUnit 0.5 halves it", "/MediaBox [0 0 612 792] /UserUnit 0.5", "", 0, 2550, ~0u},
        {"UserUnit 0", "/MediaBox [0 0 612 792] /UserUnit 0", "", PDF_CODE_BAD_VALUE, 0, 0},
        {"UserUnit -1", "/MediaBox [0 0 612 792] /UserUnit -1", "", PDF_CODE_BAD_VALUE, 0, 0},
        {"UserUnit that is no number", "/MediaBox [0 0 612 792] /UserUnit /Two", "", PDF_CODE_BAD_VALUE, 0,
         0},
        {"no MediaBox", "", "", PDF_CODE_MISSING, 0, 0},
        {"operands of cm split across two streams", "/MediaBox [0 0 612 792]", "1 0 0 1 0 0|cm", 0, 5100,
         ~0u},
        {"twenty q", "/MediaBox [0 0 612 792]", "q q q q q q q q q q q q q q q q q q q q",
         PDF_CODE_STACK_FULL, 0, 0},
        {"Q on an empty stack does nothing", "/MediaBox [0 0 612 792]", "Q Q", 0, 5100, ~0u},
        {"q at the limit inside a text object stays at the limit", "/MediaBox [0 0 612 792]",
         "BT q q q q q q q q q q q q q q q q q q q q q q ET Q", 0, 5100, ~0u},
        {"/Annots saves one state: 18 more q work", "/MediaBox [0 0 612 792] /Annots []",
         "q q q q q q q q q q q q q q q q q q", 0, 5100, ~0u},
        {"/Annots saves one state: the 19th q fails", "/MediaBox [0 0 612 792] /Annots []",
         "q q q q q q q q q q q q q q q q q q q", PDF_CODE_STACK_FULL, 0, 0},
        {"a path outside a text object", "/MediaBox [0 0 612 792]", "1 2 m 3 4 l S", PDF_CODE_NOT_SUPPORTED,
         0, 0},
        {"sc with more operands than its buffer", "/MediaBox [0 0 612 792]", "1 2 3 4 5 6 7 8 sc",
         PDF_CODE_SYNTAX, 0, 0},
        {"sc with four operands (CMYK)", "/MediaBox [0 0 612 792]", "/DeviceCMYK cs 1 2 3 4 sc",
         PDF_CODE_NOT_SUPPORTED, 0, 0},
        {"an operator without its operands", "/MediaBox [0 0 612 792]", "cm", PDF_CODE_STACK_EMPTY, 0, 0},
        {"a keyword that is no operator", "/MediaBox [0 0 612 792]", "foo", PDF_CODE_SYNTAX, 0, 0},
        {"... unless inside BX/EX", "/MediaBox [0 0 612 792]", "BX foo EX", 0, 5100, ~0u},
        {"a Form XObject", "/MediaBox [0 0 612 792]", "/Fm0 Do", PDF_CODE_NOT_SUPPORTED, 0, 0},
        {"a missing XObject", "/MediaBox [0 0 612 792]", "/Nope Do", PDF_CODE_MISSING, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R " + c.page_entries +
                     " /Resources << /XObject << /Fm0 6 0 R >> >> /Contents [4 0 R 5 0 R] >>");
        // The page has two content streams in every case. In the case split at the bar, the first
        // ends in a digit and the second begins with cm; the break between streams has to separate
        // tokens, or the two would run together as 0cm.
        const size_t bar = c.content.find('|');
        b.add_stream(4, "", c.content.substr(0, bar));
        // The test for npos is needed: npos + 1 wraps round to 0, so without it a content with no
        // bar would be written into both streams and run twice.
        b.add_stream(5, "", bar == std::string::npos ? "" : c.content.substr(bar + 1));
        b.add_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
        const Parsed p = parse_bytes(b.finish());
        ASSERT_EQ(p.page, c.code);
        EXPECT_EQ(p.end, 0);
        if (c.code == 0) {
            EXPECT_EQ(p.head[2], c.width);
            EXPECT_EQ(p.head[7], c.rotate);
        }
    }
}

// /UserUnit scales the page and what is placed on it, from the page box's corner; it belongs to the page
// itself: one on the page tree's node is not inherited.
TEST(PdfParserPageTest, UserUnitScalesThePageAndItsImages) {
    struct Case {
        const char* reason;
        std::string pages_entries;
        std::string page_entries;
        uint32_t width;
        uint32_t height;
        float scale; // of the image's matrix, 1/600 inch per image unit
        int32_t top; // the device row of the image's origin (its lower left corner)
    };
    // In the CropBox case the page is 206 x 278 points, doubled to 412 x 556 and so 3433 x 4633
    // units. The image keeps its full doubled size of 3600 x 4800 and starts 10 points below the
    // box; its origin therefore lies at row 4800, past the bottom of the page at 4633.
    const std::vector<Case> cases = {
        {"no UserUnit", "", "", 1800, 2400, 1800.0f, 2400},
        {"UserUnit 2", "", "/UserUnit 2", 3600, 4800, 3600.0f, 4800},
        {"UserUnit 2 with the box's corner away from the origin", "", "/UserUnit 2 /CropBox [10 10 216 288]",
         3433, 4633, 3600.0f, 4800},
        {"UserUnit of the page tree's node is not inherited", "/UserUnit 2", "", 1800, 2400, 1800.0f, 2400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.pages_entries + " >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 216 288] " + c.page_entries +
                     " /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
        b.add_stream(4, "", "q 216 0 0 288 0 0 cm /Im0 Do Q");
        b.add_stream(5, "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                     std::string(64, '\x40'));
        const Parsed p = parse_bytes(b.finish());
        ASSERT_EQ(p.page, 0);
        EXPECT_EQ(p.head[2], c.width);
        EXPECT_EQ(p.head[3], c.height);
        ASSERT_EQ(p.records.size(), 1u);
        EXPECT_NEAR(p.records[0].real(PDF_IMT_A), c.scale, 0.5);
        // The image is 288 points high and 216 wide, so the vertical scale is 4/3 of the
        // horizontal one. The order of the factors matters: the float is multiplied first, while
        // 288 / 216 on its own would be an integer division and give 1.
        EXPECT_NEAR(p.records[0].real(PDF_IMT_A + 3), -c.scale * 288 / 216, 0.5);
        EXPECT_EQ(p.records[0].integer(PDF_IMT_E + 1), c.top);
    }
}

TEST(PdfParserPageTest, ThumbnailsComeFirst) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // /MediaBox and /Rotate stand on the Pages node and not on the page, which has to inherit
    // them: 100 points give the 833 units checked below.
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] /Rotate 90 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 4 0 R /Thumb 5 0 R >>");
    b.add_stream(4, "", "");
    // The contents are empty, so the record can only come from the /Thumb entry. It has its own
    // kind, 6, and a zero scale, because a thumbnail is not placed on the page by a matrix.
    b.add_stream(5, "/Width 10 /Height 12 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
                 jpeg_frame(10, 12) + "THUMB");
    const Parsed p = parse_bytes(b.finish());
    ASSERT_EQ(p.page, 0);
    EXPECT_EQ(p.head[7], 90u) << "inherited from the Pages node";
    EXPECT_EQ(p.head[2], 833u);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind(), 6u);
    EXPECT_EQ(p.records[0].word(PDF_IMT_CODING), 32u);
    EXPECT_EQ(p.records[0].real(PDF_IMT_A), 0.0f);
}

TEST(PdfParserPageTest, MatricesAndColoursBeyondWhatARecordHolds) {
    // A record carries the matrix's e and f as 32-bit integers: an origin beyond them, or a matrix
    // that is not finite, ends the page with 3 (once an undefined conversion). Colour components keep
    // their low 8 bits however large.
    const std::string huge(60, '9'); // about 1e60: infinite in single precision
    // A float ends near 3.4e38. 1e30 scaled to device units, about 8.3e30, still fits, and so does
    // 1e20, but two matrices of 1e20 multiply to 1e40 and overflow.
    const std::string e20 = "1" + std::string(20, '0'), e30 = "1" + std::string(30, '0');
    struct Case {
        const char* why;
        std::string content;
        int code;
        std::vector<uint32_t> fill;
    };
    // An e of 1000000000 points is about 8.3e9 units and an f of -300000000 about 2.5e9 units from
    // the top, both above 2147483647, the largest 32-bit integer. For the grey of 1e20, the value
    // times 255 is so large that a float's 24 significant bits all lie far above the low 8, so
    // these are 0. In the RGB row the infinite components become 0 while the middle one, 0.2,
    // still gives 51.
    const std::vector<Case> cases = {
        {"an ordinary placement", "q 100 0 0 100 10 20 cm /Im0 Do Q", 0, {0, 0, 0}},
        {"a huge scale with the origin in range is kept",
         e30 + " 0 0 " + e30 + " 0 0 cm /Im0 Do",
         0,
         {0, 0, 0}},
        {"e beyond 32 bits", "1 0 0 1 1000000000 0 cm /Im0 Do", 3, {}},
        {"f beyond 32 bits", "1 0 0 1 0 -300000000 cm /Im0 Do", 3, {}},
        {"an infinite operand", "1 0 0 1 " + huge + " 0 cm /Im0 Do", 3, {}},
        {"infinity times zero is no number", huge + " 0 0 1 0 0 cm /Im0 Do", 3, {}},
        {"a product that overflows", e20 + " 0 0 1 0 0 cm " + e20 + " 0 0 1 0 0 cm /Im0 Do", 3, {}},
        {"a refused cm inside a text object is passed over",
         "BT 1 0 0 1 " + huge + " 0 cm ET /Im0 Do",
         0,
         {0, 0, 0}},
        {"a gray component beyond 32 bits keeps low bits 0",
         "/DeviceGray cs " + e20 + " sc /Im0 Do",
         0,
         {0, 0, 0}},
        {"an infinite RGB component gives 0",
         "/DeviceRGB cs " + huge + " 0.2 -" + huge + " sc /Im0 Do",
         0,
         {0, 51, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string pdf = one_page(c.content, "<< /XObject << /Im0 5 0 R >> >>", [&](PdfBuilder& b) {
            b.add_stream(5, "/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ImageMask true",
                         "DATADATA");
        });
        const Parsed p = parse_bytes(pdf);
        ASSERT_EQ(p.page, c.code);
        if (c.code != 0)
            continue;
        ASSERT_EQ(p.records.size(), 1u);
        const Record& r = p.records[0];
        EXPECT_EQ(
            (std::vector<uint32_t>{r.word(PDF_IMT_FILL), r.word(PDF_IMT_FILL + 1), r.word(PDF_IMT_FILL + 2)}),
            c.fill);
    }
}

// ---------------------------------------------------------------------------------------------------
// Document structure

TEST(PdfParserDocumentTest, HeaderVersions) {
    struct Case {
        const char* header;
        int code;
        int version;
    };
    // The version is the major digit followed by a single minor digit: 1.3 reads as 13, and 1.10
    // reads as 11 because the second digit after the point is not used.
    const std::vector<Case> cases = {
        {"%PDF-1.3\n", 0, 13},
        {"%PDF-1.10\n", 0, 11},
        {"%PDF-1.x\n", PDF_CODE_SYNTAX, 0},
        {"%PDF-1.4 ", PDF_CODE_HEADER_LONG, 0}, // no end of line before the body's first 79 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The offsets shift with the header's length: rebuild with that header.
        PdfBuilder b(c.header);
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        std::string file = b.finish();
        if (std::string(c.header).back() == ' ') {
            // Position 9 is just after the text "%PDF-1.4 ", so the inserted bytes lengthen the
            // first line beyond what the header reader accepts. They also move the objects away
            // from their recorded offsets, but the header has to be refused before those matter.
            file.insert(9, std::string(100, 'x'));
        }
        const Parsed p = parse_bytes(file, 0);
        EXPECT_EQ(p.document, c.code);
        if (c.code == 0) {
            EXPECT_EQ(p.version, c.version);
            EXPECT_EQ(p.page_count, 0);
        }
    }
}

TEST(PdfParserDocumentTest, AnIncrementalUpdateNeverRevivesAFreedObject) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /MediaBox [0 0 100 100] /Resources << >> /Contents 4 0 R >>");
    b.add_stream(4, "", "");
    b.add(5, "<< /Title (old) >>");
    std::string file = b.finish("/Root 1 0 R /Info 5 0 R");
    // Kept so that the update's /Prev can lead back to the first table. Objects 1, 3 and 4 are
    // found only through it, as the new table doesn't list them.
    const size_t first_xref = b.last_xref;
    // The update: a new Info (6), page tree with two pages, and object 5 freed.
    const size_t info = file.size();
    file += "6 0 obj\n<< /Title (new) >>\nendobj\n";
    const size_t pages = file.size();
    file += "2 0 obj\n<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>\nendobj\n";
    const size_t xref = file.size();
    char entry[64];
    file += "xref\n0 1\n0000000000 65535 f \n2 1\n";
    // An entry of the classic table has a fixed length of 20 bytes: ten digits, a blank, five
    // digits, a blank, the letter, a blank and the line feed. The blank before the line feed is
    // part of that length.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pages);
    file += entry;
    // A subsection of two: object 5 marked free, with its generation raised to 1, and the new
    // object 6. Object 5's old bytes are still in the file and the old table still lists them, so
    // only the rule that the newest entry wins keeps it free.
    file += "5 2\n0000000000 00001 f \n";
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", info);
    file += entry;
    file += "trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R /Prev " + std::to_string(first_xref) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // A page reached twice is refused: the updated tree is not a tree.
    Parsed p = parse_bytes(file, 0);
    EXPECT_EQ(p.document, PDF_CODE_TYPE);
    // With one kid the update reads, and the newest Info wins.
    const std::string two_kids = "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>";
    const std::string one_kid = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    std::string fixed = file;
    // The shorter node is padded with blanks to the old length, so the objects and the table
    // behind it stay at their recorded offsets. The 8 skips the line "2 0 obj" with its line feed.
    fixed.replace(pages + 8, two_kids.size(), one_kid + std::string(two_kids.size() - one_kid.size(), ' '));
    p = parse_bytes(fixed, 0);
    ASSERT_EQ(p.document, 0);
    EXPECT_EQ(p.title, "new");
    EXPECT_EQ(p.page_count, 1);
    // Object 5, freed by the update, stays free: an Info naming it reads as no information.
    std::string freed = fixed;
    // Searched from the end, in the trailer of the update. The replacement has the same 11
    // characters, so startxref still points to the table.
    const size_t at = freed.rfind("/Info 6 0 R");
    freed.replace(at, 11, "/Info 5 0 R");
    p = parse_bytes(freed, 0);
    ASSERT_EQ(p.document, 0);
    EXPECT_FALSE(p.has_title) << "a free object reads as null, not as the older dictionary";
}

// A cross-reference stream entry: /W [1 2 1].
std::string xref_entry(int type, int field2, int field3) {
    // One byte for the type, two for the second field with the high byte first, and one for the
    // third: 4 bytes an entry. The second field is an offset or the number of an object stream,
    // and an offset has to stay below 65536 to fit, which these small files do.
    return std::string{static_cast<char>(type), static_cast<char>(field2 >> 8),
                       static_cast<char>(field2 & 0xFF), static_cast<char>(field3)};
}

TEST(PdfParserDocumentTest, CrossReferenceStreamsObjectStreamsAndHybridFiles) {
    // Objects 1 (catalog), 2 (pages) and 3 (page) sit in object stream 5, the page at index 2; the
    // contents 4 is a plain object. The object stream's pairs are "1 0 2 o2 3 o3".
    const std::string o1 = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string o2 = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string o3 = "<< /Type /Page /MediaBox [0 0 72 72] /Resources << >> /Contents 4 0 R >>";
    // The offsets count from /First, the start of the first object, and not from the start of the
    // stream. The first object is at 0, and each following one lies behind the objects before it
    // and the one blank that separates them.
    const std::string pairs = "1 0 2 " + std::to_string(o1.size() + 1) + " 3 " +
                              std::to_string(o1.size() + 1 + o2.size() + 1) + " ";
    const std::string objects = o1 + " " + o2 + " " + o3;
    // The file, its cross-reference stream and object stream typed as given.
    auto make = [&](bool hybrid, const std::string& xref_type, const std::string& objstm_type) {
        PdfBuilder b("%PDF-1.5\n");
        b.add_stream(4, "", "q Q");
        // /First is the length of the pairs, whose trailing blank is included, so that the first
        // object begins exactly there.
        b.add_stream(5, objstm_type + " /N 3 /First " + std::to_string(pairs.size()), pairs + objects);
        // Entries for the objects 0 to 5 in order. Type 0 is the free head; type 2 places the
        // objects 1 to 3 in object stream 5 at the indexes 0, 1 and 2; type 1 gives the file
        // offsets of the plain objects 4 and 5. The object stream must itself be a plain object,
        // or there would be no way to reach the others.
        std::string entries = xref_entry(0, 0, 255) + xref_entry(2, 5, 0) + xref_entry(2, 5, 1) +
                              xref_entry(2, 5, 2) + xref_entry(1, static_cast<int>(b.offsets[4]), 0) +
                              xref_entry(1, static_cast<int>(b.offsets[5]), 0);
        // Taken before the cross-reference stream is added, so it is the offset of that stream's
        // own object. Both forms of the file need it, one for startxref and the other for
        // /XRefStm.
        const size_t stream_at = b.out.size();
        if (!hybrid) {
            // No /Index: one subsection from 0 to Size - 1.
            b.add_stream(6, xref_type + " /Size 6 /W [1 2 1] /Root 1 0 R", entries);
            // No table and no trailer follow in this form: the stream's own dictionary carries
            // /Root and /Size.
            return b.out + "startxref\n" + std::to_string(stream_at) + "\n%%EOF\n";
        }
        // Classic table of the plain objects; the trailer's /XRefStm adds the ones in the object stream.
        b.add_stream(6, xref_type + " /Size 4 /Index [1 3] /W [1 2 1]", entries.substr(4, 12));
        const size_t xref = b.out.size();
        char line[32];
        std::string file = b.out + "xref\n0 1\n0000000000 65535 f \n4 2\n";
        for (int n : {4, 5}) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", b.offsets[n]);
            file += line;
        }
        // /Root names object 1, which only the stream behind /XRefStm locates. A reader that
        // ignored that entry would not find the catalog.
        return file + "trailer\n<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(stream_at) +
               " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    };
    for (const bool hybrid : {false, true}) {
        SCOPED_TRACE(hybrid ? "hybrid file" : "cross-reference stream");
        // One page has to be read the same way from both forms, down to the page size. The version
        // 15 comes from the header %PDF-1.5 given to the builder.
        const Parsed p = parse_bytes(make(hybrid, "/Type /XRef", "/Type /ObjStm"));
        ASSERT_EQ(p.document, 0);
        EXPECT_EQ(p.page_count, 1);
        EXPECT_EQ(p.page, 0);
        EXPECT_EQ(p.head[2], 600u) << "72 points";
        EXPECT_EQ(p.version, 15);
    }
    // Both streams must say what they are.
    struct Case {
        const char* why;
        const char* xref_type;
        const char* objstm_type;
        int code;
    };
    const Case cases[] = {
        {"cross-reference stream without /Type", "", "/Type /ObjStm", PDF_CODE_MISSING},
        {"cross-reference stream of another type", "/Type /ObjStm", "/Type /ObjStm", PDF_CODE_TYPE},
        {"object stream without /Type", "/Type /XRef", "", PDF_CODE_MISSING},
        {"object stream of another type", "/Type /XRef", "/Type /XRef", PDF_CODE_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both kinds of mistake show in the document's code and not in the page's: the catalog and
        // the page tree are in the object stream, so it must be opened before the document can be
        // read.
        EXPECT_EQ(parse_bytes(make(false, c.xref_type, c.objstm_type)).document, c.code);
    }
}

TEST(PdfParserDocumentTest, MalformedFilesEndWithTheirCode) {
    const std::string good = one_page("", "<< >>");
    // Changes the first occurrence in a well-formed file, so a case breaks just the place it
    // names. A replacement in front of the table must keep the length, as /Resourcez does for
    // /Resources; otherwise the offsets would be wrong and the file would fail for another reason.
    // Behind the start of the table the length may change, as with /Encrypt in the trailer.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
        return s;
    };
    // Node 2 has node 3 as its kid and node 3 names node 2 again, so a walk without a guard would
    // never end.
    auto loop_tree = [] {
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [3 0 R] >>");
        b.add(3, "<< /Type /Pages /Kids [2 0 R] >>");
        return b.finish();
    };
    // Nodes 2 to 199 each have one kid, the next node, and the page is object 200: 198 levels with
    // no loop, so the refusal comes from the depth alone.
    auto deep_tree = [] {
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        for (int n = 2; n < 200; ++n) {
            b.add(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>");
        }
        b.add(200, "<< /Type /Page /MediaBox [0 0 1 1] /Resources << >> >>");
        return b.finish();
    };
    // Takes the whole text of object 4, dictionary and keywords included, because these cases need
    // a /Length that does not fit the data, or one that refers to object 4 itself.
    auto contents = [](const std::string& stream_object) {
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [3 0 R] >>");
        b.add(3, "<< /Type /Page /MediaBox [0 0 1 1] /Resources << >> /Contents 4 0 R >>");
        b.add(4, stream_object);
        return b.finish();
    };
    auto prev_loop = [&] {
        std::string s = good;
        const size_t at = s.find("/Size");
        const size_t xref = s.rfind("xref\n");
        s.insert(at, "/Prev " + std::to_string(xref) + " ");
        // startxref moves by the inserted text's length.
        const size_t sx = s.rfind("startxref\n") + 10;
        s.replace(sx, s.find('\n', sx) - sx, std::to_string(xref));
        return s;
    };
    struct Case {
        const char* reason;
        std::string file;
        int document;
        // -1 stands in the rows whose document already fails; the loop compares the page's code
        // only when the document was read.
        int page;
    };
    // The offset 0000000009 is that of the first object, right behind a header line of 9 bytes. A
    // 9 put in front of the startxref number makes it far larger than the file, and a minus makes
    // it negative, which has a code of its own. The pair with /Encrypt shows the order of the
    // checks: a missing /Root is reported first, and encryption only once there is a /Root.
    const std::vector<Case> cases = {
        {"empty file", "", PDF_CODE_SYNTAX, -1},
        {"truncated before the trailer", good.substr(0, good.size() / 2), PDF_CODE_SYNTAX, -1},
        {"truncated inside the last object", good.substr(0, good.find("xref")), PDF_CODE_SYNTAX, -1},
        {"no startxref", with("startxref", "startxrex"), PDF_CODE_SYNTAX, -1},
        {"negative startxref", with("startxref\n", "startxref\n-"), PDF_CODE_BAD_VALUE, -1},
        {"startxref past the end", with("startxref\n", "startxref\n9"), PDF_CODE_SYNTAX, -1},
        {"broken xref line", with(" n \n", " x \n"), PDF_CODE_SYNTAX, -1},
        {"xref offset pointing into nothing", with("0000000009 00000 n", "0000099999 00000 n"),
         PDF_CODE_SYNTAX, -1},
        {"no Root", with("/Root 1 0 R", "/Rote 1 0 R"), PDF_CODE_MISSING, -1},
        {"Root of the wrong type", with("/Root 1 0 R", "/Root 1    "), PDF_CODE_TYPE, -1},
        {"an Encrypt entry in place of Root: Root is missing first", with("/Root 1 0 R", "/Encrypt 9"),
         PDF_CODE_MISSING, -1},
        {"encrypted with a Root", with("/Size", "/Encrypt 9 /Size"), PDF_CODE_ENCRYPTED, -1},
        {"a page tree that loops", loop_tree(), PDF_CODE_TYPE, -1},
        {"a page tree deeper than its limit", deep_tree(), PDF_CODE_TYPE, -1},
        {"a /Prev chain that loops", prev_loop(), PDF_CODE_SYNTAX, -1},
        {"a stream whose /Length names the stream itself",
         contents("<< /Length 4 0 R >>\nstream\nq Q\nendstream"), 0, PDF_CODE_TYPE},
        {"huge /Length", contents("<< /Length 2147483647 >>\nstream\nq Q\nendstream"), 0, PDF_CODE_BAD_VALUE},
        {"negative /Length", contents("<< /Length -5 >>\nstream\nq Q\nendstream"), 0, PDF_CODE_BAD_VALUE},
        {"/Length a little past the end", contents("<< /Length 400 >>\nstream\nq Q\nendstream"), 0,
         PDF_CODE_BAD_VALUE},
        {"no Resources", with("/Resources << >>", "/Resourcez << >>"), 0, PDF_CODE_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Parsed p = parse_bytes(c.file, 1);
        EXPECT_EQ(p.document, c.document);
        if (c.document == 0) {
            EXPECT_EQ(p.page, c.page);
        }
        // Checked for every row, including those where the document never opened: the closing call
        // has to work from whatever state the failure left.
        EXPECT_EQ(p.end, 0);
    }
}

// Stands in for the function that reserves the pool and reports failure by returning null for
// every size.
void* refuse(size_t) {
    return nullptr;
}

TEST(PdfParserDocumentTest, APoolThatCannotBeReservedFailsTheBegin) {
    // The hook is part of the parser's global state and outlives a parse, so it has to be taken
    // out again before the parse that must succeed at the end. The first result is kept and
    // examined after that, so a failed check can't leave the hook in place for later tests.
    rstPDFState.reserve = refuse;
    const Parsed p = parse_bytes(one_page("", "<< >>"));
    rstPDFState.reserve = nullptr;
    EXPECT_EQ(p.begin, PDF_CODE_NO_MEMORY);
    EXPECT_EQ(p.end, 0);
    EXPECT_EQ(parse_bytes(one_page("", "<< >>")).page, 0) << "the next parse reserves again";
}

TEST(PdfParserDocumentTest, AFileThatDoesNotExist) {
    // Nothing in this test creates the file, so opening it must fail with -1, which is reported by
    // the open step apart from the codes raised while reading.
    const Parsed p = parse_file(pdftest::temp_path("missing.pdf"));
    EXPECT_EQ(p.open, -1);
}

} // namespace
