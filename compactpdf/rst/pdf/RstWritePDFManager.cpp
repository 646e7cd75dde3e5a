/*
 * Builds a PDF document piece by piece on an output storage. initialize() writes the file header
 * and reserves the numbers of the document-wide objects; page writers then drive page object,
 * contents, images and image end in that order, and finish() appends the document end. The object
 * writer writes the page objects and hands back each number and offset, which this code enters in
 * the cross-reference table. last_number, xref, kids and state must stay in step with the bytes in
 * the storage, which is why mark_page() and drop_page() save and restore them together.
 */
#include "compactpdf/rst/pdf/RstWritePDFManager.h"

#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstVersion.h"
#include "compactpdf/rst/pdf/PdfReport_internal.h"
#include "compactpdf/rst/pdf/RstWritePDFGetLinearInfoManager.h"
#include "platform/base/CodePage.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

namespace {

// The text as UTF-16 code units, at most 128 of them, never ending between the two units of a surrogate
// pair. The platform's decoder turns each invalid sequence (an encoded surrogate, an overlong form, a
// value beyond U+10FFFF, a stray byte) into U+FFFD and keeps the rest of the text.
std::u16string to_utf16(const std::string& text) {
    constexpr size_t kMaxUnits = 128;
    std::u16string out = SdUtf8ToUtf16(text);
    if (out.size() > kMaxUnits) {
        // Index 127 is the last unit kept. If it is a high surrogate, its partner at index 128
        // would be cut off, so 127 units remain; if a pair ends exactly at index 127, all 128
        // stay.
        const bool splitsPair = out[kMaxUnits - 1] >= 0xD800 && out[kMaxUnits - 1] <= 0xDBFF;
        out.resize(splitsPair ? kMaxUnits - 1 : kMaxUnits);
    }
    return out;
}

// One byte of a PDF literal string (ISO 32000-1, 7.3.4.2): parentheses and backslash escaped, CR and LF
// written as \r and \n wherever they stand, since a reader turns an unescaped CR or CR LF into LF (the
// high byte of a UTF-16 unit included), and a backspace as \b, which some readers take as an edit.
void append_string_byte(std::string& out, uint8_t byte) {
    if (byte == 0x0D) {
        out += "\\r";
    } else if (byte == 0x0A) {
        out += "\\n";
    } else if (byte == 0x08) {
        out += "\\b";
    } else {
        // The test is on bytes, not characters: U+0128 is stored as 01 28, and its second byte
        // would open a nested parenthesis if it were not escaped.
        if (byte == 0x28 || byte == 0x29 || byte == 0x5C) {
            out += '\\';
        }
        out += static_cast<char>(byte);
    }
}

} // namespace

RstWritePDFManager::RstWritePDFManager(OutputStorage* storage, const RstPDFDocumentInfo& infoIn)
    : RstWriteMultiPageManager(storage), info(infoIn) {}

RstWritePDFManager* RstWritePDFManager::create(OutputStorage* storage, const RstPDFDocumentInfo* infoIn,
                                               bool linear) {
    if (storage == nullptr || storage->bad()) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFManager::create");
        return nullptr;
    }
    if (linear) {
        return RstWritePDFGetLinearInfoManager::create(storage, infoIn);
    }
    // Stands in for a null infoIn. The constructor copies the information into its own member, so
    // this local need not outlive the call.
    const RstPDFDocumentInfo defaults;
    std::unique_ptr<RstWritePDFManager> manager(
        new (std::nothrow) RstWritePDFManager(storage, infoIn != nullptr ? *infoIn : defaults));
    if (!manager) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFManager::create()");
        return nullptr;
    }
    if (!manager->initialize()) {
        // Set before the report, which may leave by an exception: the manager is deleted either
        // way, and the finish() in its destructor then returns at once.
        manager->state = STATE_FINISHED;
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFManager::create()");
        return nullptr;
    }
    return manager.release();
}

RstWritePDFManager::~RstWritePDFManager() {
    try {
        // Within a destructor the virtual call reaches this class's finish(), not an override in a
        // derived class. A derived manager gets its own finish() through destroy().
        finish();
    } catch (...) {
        // A destructor never throws; the failure was reported.
    }
}

void RstWritePDFManager::destroy() {
    // The last writes may fail (a full disk) and their report leave by an exception: the manager goes all
    // the same.
    std::unique_ptr<RstWritePDFManager> self(this);
    // Runs while the object is still whole, so an override is honoured. This class's finish()
    // leaves a state from which the destructor's second call writes nothing, even when the first
    // one raised.
    finish();
}

bool RstWritePDFManager::initialize() {
    if (!make_object_writer()) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFManager::initialize()");
        return false;
    }
    write_header();
    // Entry 0 heads the list of free objects, which the PDF format requires with generation 65535.
    xref.add(0, 0, 65535, 'f');
    // last_number starts at 0, so these become objects 1, 2 and 3, and the first page starts at 4.
    info_number = new_object_number();
    catalog_number = new_object_number();
    pages_number = new_object_number();
    for (int number : {info_number, catalog_number, pages_number}) {
        // Offset 0 is a placeholder: these objects are written at the end of the document, where
        // begin_object() sets their real positions.
        add_xref_entry(number, 0, 0);
    }
    return !m_writeFailed;
}

void RstWritePDFManager::write_failure() {
    // Remembered before the report, because the report may leave by an exception.
    m_writeFailed = true;
    pdf_writer::report(IO_ERROR, "RstWritePDFManager::write_storage()");
}

void RstWritePDFManager::write_storage(const char* text, bool newline) {
    if (text != nullptr) {
        // The length stops at the first zero byte, so data that may contain zeros has to go to the
        // storage directly. Null text with newline set writes just the line feed.
        const auto n = static_cast<int32_t>(std::strlen(text));
        if (m_storage->write(text, n) != n) {
            write_failure();
            return;
        }
    }
    if (newline && m_storage->put('\n') < 0) {
        write_failure();
    }
}

void RstWritePDFManager::begin_object(int number, int generation) {
    // Taken before anything is written, since the entry must point at the first digit of the
    // object header. The number needs an entry already; those used here got theirs in
    // initialize().
    set_xref_offset(number, m_storage->tell());
    char text[48];
    std::snprintf(text, sizeof text, "%d %d obj", number, generation);
    write_storage(text, true);
}

void RstWritePDFManager::add_xref_entry(int number, int offset, int generation) {
    // The table takes the offset first and the number second, the reverse of this method's
    // parameters.
    xref.add(offset, number, generation, 'n');
}

void RstWritePDFManager::set_page_geometry(const RstWritePDFPageOption& option) {
    RstPDFObject& writer = *m_objectWriter;
    // The reset precedes the assignments so that it cannot undo them.
    writer.reset_page();
    writer.x_offset = option.x_offset;
    writer.y_offset = option.y_offset;
    writer.page_width = option.page_width;
    writer.page_height = option.page_height;
}

void RstWritePDFManager::write_header() {
    char text[32];
    // The version is held in hundredths: 140 gives 140 / 100 = 1 and 40 / 10 = 4, written as 1.4.
    // The last digit is dropped, so 145 reads the same.
    std::snprintf(text, sizeof text, "%%PDF-%d.%d ", info.version / 100, (info.version % 100) / 10);
    write_storage(text, true);
    // A comment of bytes above 127 marks the file as binary (ISO 32000-1, 7.5.2).
    const char binary[] = {'%', '\xFF', '\xFE', '\xFD', '\xFC', 0};
    write_storage(binary, true);
}

void RstWritePDFManager::write_page_object(const RstHeader& page, RstRead* thumbnail, int resolution,
                                           unsigned rotation) {
    RstPDFObject& writer = *m_objectWriter;
    writer.resolution = resolution;
    // The page object refers to objects that are written later, so their numbers are reserved
    // first. On a first page without colour map or thumbnail the page is 4, contents 5, contents
    // length 6, resources 7, image 8 and image length 9.
    writer.page = new_object_number();
    kids.add(writer.page, 0);
    writer.contents = new_object_number();
    writer.contents_length = new_object_number();
    writer.resources = new_object_number();
    if (page.colormap) {
        writer.palette = new_object_number();
    }
    if (thumbnail != nullptr) {
        writer.thumbnail = new_object_number();
        writer.thumbnail_length = new_object_number();
    }
    writer.image = new_object_number();
    writer.image_length = new_object_number();
    int number = 0;
    int offset = 0;
    writer.write_page_object(pages_number, page.width, page.height, rotation, &number, &offset);
    add_xref_entry(number, offset, 0);
    state = STATE_PAGE_BEGUN;
}

bool RstWritePDFManager::add_thumbnail(RstRead* reader) {
    int number = 0;
    int offset = 0;
    m_objectWriter->write_thumbnail_object(reader, &number, &offset);
    add_xref_entry(number, offset, 0);
    if (m_objectWriter->write_thumbnail_length(&number, &offset)) {
        add_xref_entry(number, offset, 0);
    }
    return true;
}

void RstWritePDFManager::write_page_contents(const RstHeader& image) {
    RstPDFObject& writer = *m_objectWriter;
    int number = 0;
    int offset = 0;
    writer.write_image_contents(image.width, image.height, &number, &offset);
    add_xref_entry(number, offset, 0);
    // The length is an object of its own behind the stream. It gets an entry only when the writer
    // answers true, as do the lengths of the thumbnail and the canvas images.
    if (writer.write_contents_length(&number, &offset)) {
        add_xref_entry(number, offset, 0);
    }
    writer.write_image_resources(image, &number, &offset);
    add_xref_entry(number, offset, 0);
}

bool RstWritePDFManager::write_canvas_contents(const RstHeader& page, RstMRCCanvas& canvas) {
    RstPDFObject& writer = *m_objectWriter;
    // The object writer numbers the canvas objects from here and moves next past the last one.
    // With last_number 9 it starts at 10; if it uses 10 to 12, next comes back as 13 and
    // last_number becomes 12. When it fails, last_number stays unchanged.
    int next = last_number + 1;
    int number = 0;
    int offset = 0;
    if (!writer.write_contents_object(canvas, &next, &number, &offset)) {
        return false;
    }
    last_number = next - 1;
    add_xref_entry(number, offset, 0);
    if (writer.write_contents_length(&number, &offset)) {
        add_xref_entry(number, offset, 0);
    }
    writer.write_canvas_resources(page, &number, &offset);
    add_xref_entry(number, offset, 0);
    if (canvas.objects.empty()) {
        // The numbers the page reserved for its first image must still be objects, or the single
        // cross-reference subsection would not match the numbers handed out.
        for (int reserved : {writer.image, writer.image_length}) {
            // This is the object writer's begin_object(), which hands back the offset. The
            // reserved numbers have no entry yet, so one is added instead of an existing one being
            // set.
            writer.begin_object(reserved, &offset);
            write_storage("null", true);
            write_storage("endobj", true);
            add_xref_entry(reserved, offset, 0);
        }
    }
    return true;
}

void RstWritePDFManager::begin_image(const RstHeader& image) {
    RstPDFObject& writer = *m_objectWriter;
    int number = 0;
    int offset = 0;
    // The palette's number was reserved by write_page_object() from the page header, so that
    // header and this one must agree on having a colour map.
    if (image.colormap) {
        writer.write_palette_object(image, &number, &offset);
        add_xref_entry(number, offset, 0);
    }
    writer.begin_image_object(image, writer.image_length, &number, &offset);
    add_xref_entry(number, offset, 0);
    // The length is known only after the image data. Until end_image() sets the real position, the
    // entry carries the offset of the image object.
    add_xref_entry(writer.image_length, offset, 0);
    state = STATE_IMAGE_BEGUN;
}

void RstWritePDFManager::end_image() {
    if (state == STATE_PAGE_DONE || state == STATE_IMAGE_ENDING) {
        return;
    }
    // Set before the stream is closed: if closing raises, the page does not count as complete and
    // finish() writes no document end over it.
    state = STATE_IMAGE_ENDING;
    RstPDFObject& writer = *m_objectWriter;
    writer.close_stream_object();
    int number = 0;
    int offset = 0;
    if (writer.write_image_length(&number, &offset)) {
        set_xref_offset(writer.image_length, offset);
    }
    state = STATE_PAGE_DONE;
}

void RstWritePDFManager::add_unmasked_image(RstRead* reader) {
    RstPDFObject& writer = *m_objectWriter;
    int number = 0;
    int offset = 0;
    // The palette goes out while the cursor of the unmasked images is still at 0, ahead of the
    // first of them.
    if (writer.unmasked_numbers.cursor == 0 && reader != nullptr && RstHeader(reader).colormap) {
        writer.write_palette_object(RstHeader(reader), &number, &offset);
        add_xref_entry(number, offset, 0);
    }
    writer.write_unmasked_image(reader, &number, &offset);
    add_xref_entry(number, offset, 0);
    if (writer.write_unmasked_length(&number, &offset)) {
        add_xref_entry(number, offset, 0);
    }
}

void RstWritePDFManager::add_masked_image(RstRead* mask, RstRead* image) {
    RstPDFObject& writer = *m_objectWriter;
    int number = 0;
    int offset = 0;
    // The image and its length go out before the mask, the reverse of the parameter order. No
    // number is handed out here, because write_canvas_contents() has already advanced last_number
    // past the canvas objects.
    writer.write_masked_image(image, &number, &offset);
    add_xref_entry(number, offset, 0);
    if (writer.write_masked_length(&number, &offset)) {
        add_xref_entry(number, offset, 0);
    }
    writer.write_image_mask(mask, &number, &offset);
    add_xref_entry(number, offset, 0);
}

// Only the mask becomes an object; the colour is left unused here because the content stream sets
// it when it paints the stencil.
void RstWritePDFManager::add_masked_color(RstRead* mask, const RstMRCCanvas::ConstantColor&,
                                          const RstColorType*) {
    RstPDFObject& writer = *m_objectWriter;
    int number = 0;
    int offset = 0;
    writer.write_masked_color(mask, &number, &offset);
    add_xref_entry(number, offset, 0);
}

void RstWritePDFManager::mark_page() {
    m_mark.set = true;
    m_mark.position = m_storage->tell();
    m_mark.last_number = last_number;
    // Sizes are enough for the tables, because a page only appends to them and undoing it means
    // cutting them back. There is a single mark, so a later call replaces the earlier one.
    m_mark.xref_entries = xref.size();
    m_mark.kids = kids.size();
    m_mark.state = state;
    m_mark.thumbnail = m_objectWriter->thumbnail;
}

bool RstWritePDFManager::drop_page() {
    if (!m_mark.set || state == STATE_FINISHED) {
        return true;
    }
    // A mark serves once: a second call without a new mark_page() changes nothing and answers
    // true.
    m_mark.set = false;
    // The bytes of the page go, and with them every number and entry it was given: the next page takes
    // the same numbers, so the cross-reference table keeps one subsection without holes.
    if (m_storage->tell() != m_mark.position || m_storage->size() != m_mark.position) {
        // Reached only when the position or size has moved, so a page that failed before writing
        // is dropped without touching the storage. truncate() takes no length, so the seek must
        // come first.
        if (m_storage->seek(m_mark.position) != m_mark.position || !m_storage->truncate()) {
            m_writeFailed = true;
            pdf_writer::report(IO_ERROR, "RstWritePDFManager::drop_page()");
            return false;
        }
    }
    // Rolled back only once the bytes are gone; after a failed cut the tables keep describing what
    // is still in the storage. If the mark holds 9 and the page took 10 to 15, the next page
    // starts at 10 again.
    last_number = m_mark.last_number;
    xref.cut(m_mark.xref_entries);
    kids.cut(m_mark.kids);
    state = m_mark.state;
    // The catalog asks for the thumbnail view when this number is not 0, so a dropped page must
    // not leave its own behind.
    m_objectWriter->thumbnail = m_mark.thumbnail;
    return true;
}

void RstWritePDFManager::finish() {
    if (state == STATE_FINISHED) {
        return;
    }
    if (state == STATE_IMAGE_BEGUN) {
        end_image();
    }
    // Read before the state is overwritten. A page that was begun but not completed, or whose
    // image was abandoned, gives false here.
    const bool complete = state == STATE_PAGE_DONE;
    // Set before the writing starts, so that a call after a raised failure does not append a
    // second document end.
    state = STATE_FINISHED;
    if (complete) {
        // The order matters: the table needs the offsets of these last objects, and
        // write_startxref() needs the position that write_xref() records.
        write_document_objects();
        write_xref();
        write_trailer();
        write_startxref();
    }
}

void RstWritePDFManager::write_info_string(const char* key, const std::string& text) {
    // An empty text leaves the key out of the dictionary altogether.
    if (text.empty()) {
        return;
    }
    std::string out = key;
    // The bytes FE FF mark the string as big-endian UTF-16, so each unit follows with its high
    // byte first: the letter A becomes 00 41.
    out += " (\xFE\xFF";
    for (char16_t unit : to_utf16(text)) {
        append_string_byte(out, static_cast<uint8_t>(unit >> 8));
        append_string_byte(out, static_cast<uint8_t>(unit & 0xFF));
    }
    out += ") \n";
    // Written with an explicit length, because the UTF-16 bytes of plain Latin text contain zeros
    // at which write_storage() would stop.
    m_storage->write(out.data(), static_cast<int32_t>(out.size()));
}

void RstWritePDFManager::write_document_objects() {
    write_info_object();
    write_catalog_object(m_objectWriter->thumbnail != 0);
    write_page_tree();
}

void RstWritePDFManager::write_info_object() {
    char text[160];
    begin_object(info_number, 0);
    write_storage("<<", true);
    write_info_string("/Author", info.author);
    write_info_string("/Subject", info.subject);
    write_info_string("/Keywords", info.keywords);
    write_info_string("/Producer", info.producer);
    // The library name and version always lead, so this entry is written even when the caller
    // names no creator; a given name follows after a dash.
    std::string creator = std::string("RST") + rst_version_string();
    if (!info.creator.empty()) {
        creator += " - " + info.creator;
    }
    write_info_string("/Creator", creator);
    write_info_string("/Title", info.title);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections: tm_mon 2 is written as
    // 03. The time is local and carries no zone.
    std::snprintf(text, sizeof text, "/CreationDate (D:%d%02d%02d%02d%02d%02d) \n", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // Keeps the whole dictionary line, key and line feed included, not just the date.
    info.creation_date = text;
    m_storage->write(text, static_cast<int32_t>(std::strlen(text)));
    write_storage(">>\nendobj", true);
}

void RstWritePDFManager::write_catalog_object(bool use_thumbnails) {
    char text[160];
    begin_object(catalog_number, 0);
    write_storage("<<\n/Type /Catalog", true);
    // The page tree follows later in the file; the reference works because its number was reserved
    // at the start. The preferences key takes the dictionary opened by the next write, which stays
    // empty when fit_window is 0.
    std::snprintf(text, sizeof text, "/Pages %d 0 R\n/ViewerPreferences", pages_number);
    write_storage(text, true);
    write_storage("<<\n", true);
    if (info.fit_window != 0) {
        write_storage("/FitWindow true\n", false);
    }
    write_storage(">>", true);
    if (use_thumbnails) {
        write_storage("/PageMode /UseThumbs", true);
    }
    write_storage(">>\nendobj", true);
}

void RstWritePDFManager::write_page_tree() {
    char text[160];
    begin_object(pages_number, 0);
    write_storage("<<\n/Type /Pages\n/Kids [", false);
    kids.output(*m_storage);
    // The tree is flat, with each page a direct child of this node, so the number of kids is also
    // the page count the format asks for.
    std::snprintf(text, sizeof text, "]\n/Count %d\n>>\nendobj", kids.size());
    write_storage(text, true);
}

bool RstWritePDFManager::make_object_writer() {
    m_objectWriter.reset(new (std::nothrow) RstPDFObject(m_storage));
    return m_objectWriter != nullptr;
}

void RstWritePDFManager::write_xref() {
    // Taken before the keyword is written, since startxref must give the byte offset of the
    // keyword itself.
    xref_position = m_storage->tell();
    char text[48];
    // One subsection starting at object 0 covers the table, so each number handed out needs an
    // entry. Three document objects and one page of six objects make 9, and with entry 0 the line
    // reads 0 10.
    std::snprintf(text, sizeof text, "xref\n0 %d", xref.size());
    write_storage(text, true);
    xref.output(*m_storage);
}

void RstWritePDFManager::write_trailer() {
    char text[128];
    // The size has to be the highest object number plus one, which equals the entry count as long
    // as the numbers have no holes.
    std::snprintf(text, sizeof text, "trailer\n<<\n/Size %d /Root %d 0 R /Info %d 0 R\n>>", xref.size(),
                  catalog_number, info_number);
    write_storage(text, true);
}

void RstWritePDFManager::write_startxref() {
    char text[64];
    // The doubled percent signs are format escapes; the file receives two of them before EOF.
    std::snprintf(text, sizeof text, "startxref\n%d\n%%%%EOF", xref_position);
    write_storage(text, true);
}
