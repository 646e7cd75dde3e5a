#pragma once
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OutputStorage;
class RstHeader;
class RstRead;

/// Writes the objects of one PDF page into an output storage: the page object, its resources, its
/// content stream, its image XObjects (the page image, the images, masks and stencils of an MRC canvas,
/// the thumbnail, a palette) and the indirect length object after the streams that need one. As a canvas
/// visitor it numbers the canvas objects and writes their placement operators.
///
/// Text goes to the storage piece by piece as soon as it is formatted; the lengths of images and content
/// streams are learnt from two storage positions, which is why their /Length refers to an object written
/// after the stream. Masks and stencils are many and small: their coded bits are held in memory until
/// their length is known, and each is one object with a direct /Length and the shortest dictionary every
/// reader draws alike (no /Type, no /BitsPerComponent for an image mask, no blanks between entries).
/// Numbers are formatted in the classic locale. A short write reports -11 under
/// "RstPDFObject::write_storage()"; failures are raised as the framework's exception.
class RstPDFObject : public RstMRCCanvas::ObjectVisitor {
public:
    /// The object numbers of one canvas kind and how far the writing has got through them.
    struct NumberList {
        std::vector<int> numbers;
        int count = 0;
        int cursor = 0;
    };

    /// Writes to storage (not owned).
    explicit RstPDFObject(OutputStorage* storage);
    ~RstPDFObject() override = default;
    RstPDFObject(const RstPDFObject&) = delete;
    RstPDFObject& operator=(const RstPDFObject&) = delete;

    /// Writes text (nothing for null) and, when newline, one line feed.
    void write_storage(const char* text, bool newline);
    /// Stores the current position in *offset and writes "n 0 obj" and a line feed.
    void begin_object(int number, int* offset);
    /// Writes the current stream's length, a line feed and "endobj". A stream that ends before it starts
    /// reports -5 under "RstPDFObject::write_object_len" and answers false.
    bool write_object_len();

    /// Page objects: each writes one object and answers its number and position for the manager's
    /// cross-reference entry. Readers passed belong to the operation.
    void write_page_object(int parent, int width, int height, unsigned rotation, int* number, int* offset);
    void write_image_contents(int width, int height, int* number, int* offset);
    /// Numbers the canvas objects and writes the content stream that places them: an unmasked image takes
    /// two numbers (image, length), a masked image three (image, length, mask), a masked colour one (its
    /// stencil). The first object takes the page's image pair (a masked image the number after it as
    /// well, a masked colour gives the second back when *next_number follows the pair), later ones fresh
    /// numbers from *next_number on, which is advanced past them. A
    /// number list that cannot be had reports -1 under "RstPDFObject::write_contents_object"; an object
    /// without a drawable form -3 under the same text; both answer false.
    bool write_contents_object(RstMRCCanvas& canvas, int* next_number, int* number, int* offset);
    bool write_contents_length(int* number, int* offset);
    void write_image_resources(const RstHeader& image, int* number, int* offset);
    void write_canvas_resources(const RstHeader& page, int* number, int* offset);
    void write_palette_object(const RstHeader& image, int* number, int* offset);
    void begin_image_object(const RstHeader& image, int length_number, int* number, int* offset);
    void close_stream_object();
    bool write_image_length(int* number, int* offset);
    void write_thumbnail_object(RstRead* reader, int* number, int* offset);
    bool write_thumbnail_length(int* number, int* offset);
    void write_unmasked_image(RstRead* reader, int* number, int* offset);
    bool write_unmasked_length(int* number, int* offset);
    /// A masked image (its /Mask names the number after its length) and its length object.
    void write_masked_image(RstRead* reader, int* number, int* offset);
    bool write_masked_length(int* number, int* offset);
    /// The mask of the masked image written last, with a direct length.
    void write_image_mask(RstRead* reader, int* number, int* offset);
    /// A masked colour's stencil, with a direct length.
    void write_masked_color(RstRead* reader, int* number, int* offset);

    /// Dictionary pieces.
    void output_object(const RstHeader& image, int length_number);
    void write_color_space(const RstHeader& image);
    void write_mask_entry(const RstHeader& image, int mask_number);
    /// Pulls reader's data (coded bytes, or raw lines) into the storage and releases the reader.
    void write_stream_data(RstRead* reader);
    /// The same into another storage.
    void write_data(RstRead* reader, OutputStorage& target);

    /// Clears the page's numbers and lists; resolution back to the default.
    void reset_page();
    /// Appends the XObject number of every canvas object of the page, in canvas order.
    void append_xobject_numbers(std::vector<int>& out) const;
    /// Replays numbers taken before (the lists must already have room for them).
    void set_object_numbers(const std::vector<int>& unmasked, const std::vector<int>& masked_images,
                            const std::vector<int>& masked_colors);

    int32_t visit_unmasked_image(RstMRCCanvas::UnmaskedImage& object) override;
    int32_t visit_masked_image(RstMRCCanvas::MaskedImage& object) override;
    int32_t visit_masked_color(RstMRCCanvas::MaskedColor& object) override;

    /// Pixels to page units (1/72 inch) at the page's resolution.
    double to_points(double pixels) const;
    /// Hundredths of a millimetre to pixels at the page's resolution, truncated.
    int to_pixels(int hundredthsMm) const;

    OutputStorage* storage;
    int stream_start = 0;
    int stream_end = 0;
    int page = 0;
    int resources = 0;
    int contents = 0;
    int contents_length = 0;
    int image = 0;
    int image_length = 0;
    int thumbnail = 0;
    int thumbnail_length = 0;
    int palette = 0;
    int resolution = kRstDefaultDpi;
    NumberList unmasked_numbers;
    NumberList masked_image_numbers;
    NumberList masked_color_numbers;
    std::vector<int> xobject_numbers;
    int current = 0;
    int x_offset = 0;
    int y_offset = 0;
    int page_width = 0;
    int page_height = 0;

private:
    void write_reference(int number);
    void begin_stream();
    void write_canvas_xobject(RstRead* reader, NumberList& list, bool masked, int* number, int* offset);
    /// A mask or stencil: one object, its length direct (the data is held until it is known).
    void write_mask_object(RstRead* reader, NumberList& list, int* number, int* offset);
    bool write_list_length(NumberList& list, int* number, int* offset);
    bool write_length_object(int length_number, int* number, int* offset);
    /// Fill colour operator of a masked colour, or empty when the colour has no drawable form.
    std::string fill_operator(const RstMRCCanvas::ConstantColor& color);
};

/// v printed with the given digits after the point, right-aligned in width characters (classic locale).
std::string rst_pdf_real(double v, int digits, int width);
