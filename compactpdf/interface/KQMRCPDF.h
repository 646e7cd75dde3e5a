/* The exports of libcompactpdf.so: convert TIFF, JPEG and PDF files, or pages held in memory, into a PDF
 * with one JPEG image a page, a compact mixed-raster-content PDF or a multipage TIFF. Usable from C and C++.
 *
 * A job is KQMRCPDFInit, then any number of KQMRCPDFFile and KQMRCPDFPage calls, then KQMRCPDFEnd; one
 * job per process at a time. After the fixed arguments each call takes pointers to option records, ended
 * by a null pointer. Every record starts with its kind; a record of kind 0 is skipped.
 *
 * What the document holds. Every page answered 0 is in it whole. A page answered 8193 (KQ_INVALID_FILE,
 * damaged: its image data is bad or ends early, and the reader went on) is in it as far as its data could be
 * read; the rest of such a page is filled by the reader. A page that is refused (KQ_INVALID_FORMAT, 8192, and
 * the other codes of File and Page below) leaves no trace: its bytes are taken out of the output again, so
 * the document is the one the other pages make. A File call stops at the first page it refuses: the file's
 * pages before that one stay in the document, those after it are not converted. A write that does not reach
 * the output (a full disk, a file size limit) is different: the call that meets it answers -4
 * (KQ_FILE_IO_ERROR), and the job's document is lost: every later File and Page call of the job answers -4
 * without converting, and End answers -4 and removes the file.
 *
 * How large a page may be. A page of more than KQ_PAGE_PIXEL_LIMIT pixels (width x height, 2^27: an A3
 * page at 600 dpi has about 70 million) is refused with 8192 (KQ_INVALID_FORMAT) before anything of its size
 * is allocated, in every format and from every input: a TIFF, JPEG or PDF page, a page in memory, and in a
 * PDF also each image the page paints and the box all its images cover together. A page of exactly the limit
 * (8192 x 16384) is read, in every format; 8193 x 16384 is refused. JPEG data (a JPEG file, JPEG-coded TIFF
 * strips, DCT images in a PDF) is read up to the limit in every mode: baseline and extended sequential data,
 * with restart intervals or without, is decoded a band of lines at a time; a progressive page is decoded
 * whole before its first line, once per page however often the page is read (format 1 reads it twice), and
 * its coefficients, kept until the page is done, take 2 bytes a sample besides the page's lines: for a
 * page at the limit at most about 830 MB with full-resolution chroma, 415 MB with 4:2:0 chroma, 277 MB for a
 * grey page. Such a page is refused for memory (-1, KQ_ETC_ERROR) only when the process cannot have that
 * much.
 *
 * The page as viewers show it. A TIFF page's Orientation, and the Orientation of a JPEG file's Exif block
 * (its IFD0), are applied: a mirrored one (2, 4, 5, 7) mirrors the page's pixels, and the turn (3, 6, 8,
 * and what is left of 4, 5 and 7 once mirrored) is the PDF page's /Rotate; in format 2 it turns the
 * page's pixels. A page whose horizontal and vertical resolutions
 * differ (a TIFF of 200 x 100 dpi, a JFIF density of 200 x 100) is refused (8192, KQ_INVALID_FORMAT), as PDF
 * pages of non-square pixels are: every format writes a page at one resolution. A page that no PDF page can
 * hold at its resolution (after down sampling) is refused (8192) in every format, TIFF output included: a
 * side under 0.04 inch (a page 1 pixel wide at 200 dpi, a resolution of 2e9 dpi), of 200 inches or more (the
 * 14400 units of PDF 1.x viewers), or of more than 32767 pixels. The page is judged as it is written: a PDF
 * page by its whole page box in every format, also when its images cover little of it (a box of 14400 x
 * 14400 points, or of 7200 points with /UserUnit 2, holding an A4 image is refused), at the whole
 * resolution every format writes it at, and also at the input's exact resolution while it is not down
 * sampled: 4 pixels at 100.4 dpi are under 0.04 inch, though not at 100 dpi, and 20000 pixels at 100.004
 * dpi are 200 inches at the 100 dpi they are written at, though not at 100.004; both are refused in every
 * format. A page of 1 pixel a side, or of fewer pixels than the background scale of its segmentation
 * parameter file (BgdScl), is a page like any other in every format: in format 1 its reduced background
 * keeps at least one pixel a side and covers the whole page.
 *
 * PDF input. The library reads PDFs whose pages are scanned images: a page is read only when it can be
 * written as it is shown, and refused with 8192 otherwise. Refused are, among others: a page whose
 * image pixels are not square (a fax page of 204 x 98 dpi, an image stretched over its page) or whose
 * images at a whole resolution in dpi would change the page's size by more than a point (or half a
 * pixel, at resolutions below 36 dpi); a page whose
 * images all lie outside its box; an image under a filter the library does not know, or in a chain of
 * filters; an 8-bit image whose /Decode is other than [0 1] for each component, or [1 0] on data that is
 * not Flate, LZW, RunLength or ASCII coded (those are read inverted, as the array says); an image whose
 * data cannot make the image its dictionary describes or contradicts it (JPEG data with a frame of
 * another size or of another number of components than the colour space, CCITT data of fewer bits than
 * the image has rows or coded at a /Columns other than the image's /Width); a page with an annotation a
 * viewer shows (one not hidden, other than a link or pop-up without an appearance of its own), which the
 * library does not draw. A page that paints nothing (an empty content stream or none at all, q Q, only
 * text in render mode 3, an OCR layer, only images in optional content that is off) is a white page of its
 * page box, as viewers show it, wherever it stands in the file, the first page included: it is answered
 * as any page (0 when the rest of the file is), the pages after it follow, and its box is judged by the
 * size limits above as any page's box. It is written at 200 dpi, or at the highest whole resolution below
 * that at which its box keeps within 32767 pixels a side and KQ_PAGE_PIXEL_LIMIT (a box 180 inches wide
 * at 182 dpi). Content that shows nothing is passed over: text in render mode 3 (an OCR layer),
 * hidden annotations, and optional content that is off in the document's default configuration (the
 * catalogue's /OCProperties /D: a group listed in /OFF, or under /BaseState /OFF not listed in /ON; a
 * membership dictionary whose groups its /P policy resolves off), whether marked as /OC ... BDC ... EMC
 * or by an image's or form's own /OC entry. Whatever such content holds is passed over, what refuses a page
 * where it shows (text, paths, shadings, inline images, forms) too; but state that viewers apply though it
 * is set inside hidden content (a clipping path, a graphics-state dictionary, a CMYK fill colour, a
 * rendering intent) refuses the page (8192) when an image is drawn under it, before a Q undoes it.
 * Optional content whose state the library cannot tell (a visibility expression /VE, /BaseState
 * /Unchanged, no /OCProperties, an /OC tag naming no group, an EMC without its BDC) refuses the page
 * (8192). A page's /UserUnit (its own entry, not inherited) scales its
 * box and its images: a 216 x 288 box of unit 2 is a page of 432 x 576 points, and the size limits above
 * apply to the scaled page; a /UserUnit that is not a positive number refuses the page (8192). CCITT data
 * whose rows are byte-aligned (/EncodedByteAlign true) is refused (8192), and so is CCITT data coded with /K
 * above 0 (one- and two-dimensional rows mixed). A page box (MediaBox, CropBox) may name any two opposite
 * corners in either order, as viewers take it: [297.36 419.76 0 0] is a page of 297.36 x 419.76 points.
 * The reader draws image XObjects placed upright by the page's content (Do), and passes over the operators
 * that draw nothing: q and Q, cm, the fill colours in grey or RGB (g, rg, and sc and scn of one or three
 * components), cs and CS, SCN (a stroking colour nothing strokes with), Tm and Tr, marked content (BMC,
 * BDC, EMC, MP, DP), BX and EX, and text objects (BT ... ET), inside which every operator is passed over
 * but what viewers draw or apply there as anywhere: text shown other than invisibly (render mode 3),
 * painted paths and shadings, a clipping path, a Form XObject, an inline image and a graphics-state
 * dictionary. Every other operator refuses the page (8192), also one that changes only how lines are
 * stroked or colours rendered:
 * w, J, j, M, d, ri, i, the stroking colours G, RG and SC, the CMYK colours k and K (and a colour of four
 * components), a graphics-state dictionary (gs); paths (m, l, c, v, y, re, h) and their painting (f, F,
 * f*, S, s, B, B*, b, b*, n, sh); a clipping path (W, W*); an inline image (BI ... ID ... EI); text
 * outside a text object (Tf, Td, TD, T*, Tc, Tw, Tz, TL, Ts, Tj, TJ, ' and "). So do a Form XObject (every
 * page of ocrmypdf's output is one) and an image placed mirrored or turned by its matrix (a page's own
 * /Rotate is read). The pages matplotlib and cairo write set such state before what they draw (line
 * widths, caps and joins, a graphics-state dictionary) and are thus refused.
 * A stencil mask (/ImageMask, alone or as an image's /Mask) paints where its sample
 * is 0, or 1 under /Decode [1 0]; one in CCITT data that paints its white is refused. Three-component
 * JPEG data is read as RGB when its Adobe segment says transform 0 or, without that segment, when
 * /ColorTransform is 0 (or its components are named R, G and B), and as YCbCr otherwise; data whose Adobe
 * segment and /ColorTransform disagree is refused. CCITT data that does not decode to the image is
 * damaged (8193). A PDF of which no page can be found (encrypted, its cross-reference table or its page
 * tree broken, looping or too deep) adds nothing and answers 8192; one of no pages at all 8193. */
#ifndef COMPACTPDF_INTERFACE_KQMRCPDF_H
#define COMPACTPDF_INTERFACE_KQMRCPDF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Records of KQMRCPDFInit. */
typedef struct KQPDFHeader { /* kind 1 */
    int32_t kind;
    const char* author; /* empty or null: the ini value */
    const char* keywords;
    const char* title;
    const char* creator;
    int32_t fit_window; /* 1: viewers fit the window; -1: the ini value */
    int32_t thumbnail;  /* non-zero: thumbnails on MRC pages; -1: the ini value */
} KQPDFHeader;

/* Kind 2: the folder of the segmentation parameter files. Required: an Init of a process that was never
 * given one answers 4098. The folder is kept for the later jobs of the process, whose Init may leave the
 * record out; a new record replaces it. */
typedef struct KQCfgDirectory {
    int32_t kind;
    const char* cfg_dir;
} KQCfgDirectory;

typedef struct KQPDFJpegParam { /* kind 4; -1 in a field: the ini value */
    int32_t kind;
    int32_t encode_type;  /* TIFF output only: 4 JPEG, else uncompressed */
    int32_t jpeg_quality; /* JPEG quality of format 0 and of format 2's JPEG pages: 0 (coarsest) to 100
                           * (finest); any other (after the ini's) is a bad record in every format: 4097 */
    int32_t byteserving;  /* 1: format 0 written linearised */
} KQPDFJpegParam;

/* Records of KQMRCPDFFile and KQMRCPDFPage: the page steps. A step runs only when its record is given
 * with its own kind; -1 in a field of such a record takes the ini's value for it (the step's section of
 * compactpdf.ini: DOWNSAMPLE_DEFAULT, AUTOLEVEL_DEFAULT, DESKEW_DEFAULT, ROTATE_DEFAULT).
 * The FORCE key of a step's section overrides the caller: FORCE=1 runs the step with the ini's record
 * whatever the caller passed (or when it passed none), FORCE=-1 switches the step off whatever the caller
 * passed; any other value leaves the caller's records in charge. Init's records have FORCE keys too:
 * [PDFHEADER] and [PDFJPEGPARAM] FORCE=1 replace the whole KQPDFHeader or KQPDFJpegParam by the ini's,
 * and [FILEFORMAT] FORCE=1 replaces Init's format by the ini's FORMAT. */
typedef struct KQDownSample { /* kind 1 */
    int32_t kind;
    /* Target dots per inch. -1: the ini's RESOLUTION; below 10: 10; above 600: the step is off. A page is
     * down sampled only when its resolution is above the target. */
    int32_t resolution;
    /* Scaling method: 0 nearest neighbour, 1 linear, 2 two-dimension, 3 cubic convolution, 4 projection,
     * 5 darkest of the area, 6 lightest of the area, 7 B-spline. Any other (after the ini's, when the step
     * is on): 4097, a bad record. */
    int32_t method;
} KQDownSample;

/* Automatic level correction of the page's lightness (the Y of YCbCr, or L* of L*a*b*). The black point is
 * the level below which blevel percent of the dark half of the page's histogram (levels 0-127) lies, at
 * most 102; the white point the level above which wlevel percent of the light half lies (a white point
 * below 230 is not used). Lightness from the black point to the white point is stretched over the whole
 * range (YCbCr) or over blstar to wlstar (L*a*b*). */
typedef struct KQAutoLevel { /* kind 2 */
    int32_t kind;
    int32_t blevel; /* black point: percent of the dark half */
    int32_t wlevel; /* white point: percent of the light half */
    int32_t blstar; /* L*a*b* method: output L* of black, percent */
    int32_t wlstar; /* L*a*b* method: output L* of white, percent */
    int32_t method; /* non-zero: levels Y of YCbCr (a grey page stays grey); 0: levels L* of L*a*b* */
} KQAutoLevel;

/* Deskew: the page's skew is measured and, when the measurement is confident enough, the page is turned
 * back, keeping its size (uncovered corners white). */
typedef struct KQDeskew { /* kind 3 */
    int32_t kind;
    /* The two ranges are checked when the step is on (after the ini's): a value outside its range is a bad
     * record, 4097 at the File or Page call that carries it. */
    int32_t detectangle;  /* largest skew searched, whole degrees (1-44) */
    int32_t availability; /* least confidence of the measurement (0-10) at which the page is turned */
    int32_t interpolate;  /* turning: 1 linear, 2 two-dimension, 3 cubic; anything else nearest neighbour */
    int32_t documenttype; /* 1: the measurement for special documents (1-bit pages); else general */
} KQDeskew;

/* Rotation of a PDF page: the page's /Rotate, from the page's own orientation (a TIFF or Exif Orientation of
 * 3, 6 or 8 or the turn of a mirrored one, a PDF page's /Rotate) plus the record's rotate. Its pixels are not
 * turned. Format 2 (TIFF) ignores the record: the page's own turn turns its pixels, and every TIFF page
 * is written upright (Orientation 1). */
typedef struct KQRotate { /* kind 4 */
    int32_t kind;
    int32_t rotate;   /* degrees: 90, 180 or 270 (any other value adds nothing) */
    int32_t automode; /* non-zero: only pages that fit width x height */
    int32_t width;    /* paper size, millimetres (the larger of width and height is taken as width) */
    int32_t height;
} KQRotate;

/* A page handed over in memory: 8 bits a sample, rows packed one after another. */
typedef struct KQPageDesc {
    int32_t version;    /* at most 1 */
    int32_t colour;     /* 0 RGB, 1 grey */
    int32_t width;      /* pixels */
    int32_t height;     /* pixels */
    int32_t num_p;      /* samples a pixel: 3 RGB, 1 grey */
    int32_t bits;       /* bits a sample: 8 */
    int32_t dpi;        /* resolution, dots per inch */
    int32_t interleave; /* 0 planar, 1 chunky */
} KQPageDesc;

/* What the progress callback receives: the page about to be converted (1-based) and the page count. */
typedef struct KQProgress {
    int32_t page;
    int32_t page_count;
} KQProgress;

typedef void (*KQProgressCallback)(KQProgress* progress);

/* The most pixels a page may have (see above). */
#define KQ_PAGE_PIXEL_LIMIT 134217728

/* The output formats of KQMRCPDFInit. */
typedef enum KQFormat {
    KQ_FORMAT_INI = -1,     /* the ini's FORMAT */
    KQ_FORMAT_JPEG_PDF = 0, /* a PDF of one JPEG image a page */
    KQ_FORMAT_MRC_PDF = 1,  /* a compact mixed-raster-content PDF */
    KQ_FORMAT_TIFF = 2      /* a multipage TIFF */
} KQFormat;

/* The answers of the exports (they return them as int). */
typedef enum KQResult {
    KQ_SUCCESS = 0,
    KQ_CANCELED = 1,
    KQ_INIT_CANCEL_ERROR = 256,
    KQ_UNSUPPORT_PARAM = 4097,
    KQ_NO_DIRECTORY = 4098,
    KQ_DIRECTORY_OTHER = 4099,
    KQ_INVALID_C_SPACE = 4100,
    KQ_INVALID_NUM_P = 4101,
    KQ_INVALID_BITS = 4102,
    KQ_INVALID_INTLV = 4103,
    KQ_INVALID_FORMAT = 8192,
    KQ_INVALID_FILE = 8193,
    KQ_UNSUPPORTED_C_SPACE = 8196,
    KQ_UNSUPPORTED_BITS = 8197,
    KQ_UNSUPPORTED_COMPRESS = 8200,
    KQ_ETC_ERROR = -1,
    KQ_SEQUENCE_ERROR = -2,
    KQ_FILE_CANNOT_OPEN = -3,
    KQ_FILE_IO_ERROR = -4,
    KQ_FILE_W_OPEN_ERROR = -5
} KQResult;

/* Opens a job writing outputPath in format 0 (KQ_FORMAT_JPEG_PDF: one JPEG image a page; linearised when
 * the KQPDFJpegParam record or the ini asks for byteserving), 1 (KQ_FORMAT_MRC_PDF), 2 (KQ_FORMAT_TIFF:
 * multipage TIFF, JPEG or uncompressed as encode_type says) or -1 (KQ_FORMAT_INI: the ini's). A job still
 * open is finished first, as End would (its answer is not passed on). Answers 0, or with no job open: 4097
 * (KQ_UNSUPPORT_PARAM) a record of another kind, a format other than these or a jpeg_quality outside 0-100;
 * 4098 (KQ_NO_DIRECTORY) the folder of the segmentation parameter files does not exist or is no folder, or no
 * KQCfgDirectory was ever given in the process; 256 (KQ_INIT_CANCEL_ERROR) the cancel event cannot be made;
 * -5 (KQ_FILE_W_OPEN_ERROR) outputPath cannot be created, or names something else than a regular file (a
 * device, a FIFO, a folder, also through symbolic links), which is left untouched; -4 (KQ_FILE_IO_ERROR) the
 * document's beginning cannot be written (a full disk, a file size limit), the output is removed; -1
 * (KQ_ETC_ERROR) the document cannot be begun (no memory, no temporary file for a linearised document).
 * Writing through a symbolic link to a regular file is writing that file. */
int KQMRCPDFInit(const char* outputPath, int format, ...);
/* Adds every page of a TIFF, JPEG or PDF file. A TIFF directory that is no page of its own is passed over
 * whatever it holds, as viewers pass it over: a reduced-resolution copy of an image (NewSubfileType bit 0:
 * GDAL's overviews, a thumbnail, a pyramid level) and a transparency mask (bit 2); bit 1 (a page of a
 * multipage file) keeps a page a page. TIFF pages are read uncompressed, JPEG coded (6 and 7) or
 * PackBits coded (32773), and only when stored in strips: a tiled page, a colour page whose samples lie in
 * separate planes (PlanarConfiguration 2) and a BigTIFF file are refused (KQ_INVALID_FORMAT, 8192);
 * bilevel pages among them are widened to 8-bit grey. Grey written white-is-zero (PhotometricInterpretation
 * 0) is read as the grey it shows, at 1 bit and at 8 bits (pnmtotiff -miniswhite, vips --miniswhite). A page
 * of any other depth than 1 and 8 bits a sample (4-bit grey, 16-bit integer or floating-point samples,
 * whatever its SampleFormat and its PhotometricInterpretation: 2- and 4-bit grey white-is-zero as
 * black-is-zero) is refused with 8197 (KQ_UNSUPPORTED_BITS); its SMinSampleValue and
 * SMaxSampleValue, given as FLOAT or DOUBLE on floating-point pages, are not read. A Predictor tag is applied
 * only under the compressions that define one (LZW, Deflate, which are refused with 8200 in any case): on an
 * uncompressed or PackBits page it means nothing and the rows are read as stored, as libtiff reads them. A
 * page is refused for its colours (KQ_UNSUPPORTED_C_SPACE, 8196) from its directory, before any of its strips
 * is read (a CMYK page of Ghostscript's, whatever the size of its ICC profile). JPEG-coded strips of any
 * RowsPerStrip are read; a page whose strips hold no data (StripByteCounts 0, what tiffcp leaves of a page it
 * could not code) is refused (8192). Samples beyond the colour channels are extra samples, listed in
 * ExtraSamples or not (as libtiff reads them): an alpha is laid over white, the others are dropped; on
 * white-is-zero grey (GDAL's PHOTOMETRIC=MINISWHITE ALPHA=YES) too, the grey taken as it shows before its
 * alpha lays it over white, so that a transparent pixel is white. White-is-zero grey with extra samples is
 * answered as black-is-zero grey of the same samples: read at 8 bits, 8197 at other depths. A palette
 * page is refused: 8196 for its colours, 8192 when it has no ColorMap. An old-style JPEG page (6) whose JPEG
 * frame is larger than its directory's width or length is refused (8192). A PackBits run goes on from one row
 * into the next within its strip; one that passes the strip's end makes the page damaged (8193). JPEG files
 * are read when baseline, extended sequential of 8 bits (SOF1, Huffman, 8-bit quantisation tables) or
 * progressive; a sequential file whose components come in separate scans (not interleaved), and a file
 * without a frame header, are refused (8192). A JPEG file is read with a JFIF segment or without one (a
 * camera's file with an Exif block instead, or none at all), as JPEG decoders read it: one component is grey;
 * three are YCbCr, unless the file has no JFIF segment and its Adobe segment says transform 0, or without an
 * Adobe segment its components are named R, G and B: such RGB-coded samples are refused
 * (KQ_UNSUPPORTED_C_SPACE, 8196); four components (CMYK, or YCCK under an Adobe segment of transform 2, with
 * a JFIF segment or not) are refused with 8196 too. The resolution is the JFIF density when the JFIF segment
 * gives one (in dots an inch or a centimetre: it then wins over the Exif block's), else the Exif block's
 * (its IFD0's XResolution and YResolution; also under a JFIF segment of density unit 0, an aspect ratio
 * only, as cjpeg and OpenCV write it), else none. A JFIF density in dots given one way only (150 x 0) is the
 * JFIF segment's all the same: the Exif block is not read for it, and the page, of no resolution the other
 * way, has none. An Exif block gives a resolution only when it gives both ways (300 x 0 gives none, not a
 * page of 300 by 0 dpi); one of no whole number is kept unrounded each way (299.7 x 299.7 dpi is judged at
 * 299.7 both ways by the size rule below). In format 2 a PDF page is its whole page box, white
 * where its images show nothing. A page's resolution is none when it is 0, has a unit other than inch or
 * centimetre (a TIFF ResolutionUnit, a JFIF density unit), is given as a negative SRATIONAL or does not fit
 * 32 bits: the page is then taken at 200 dpi. A page whose resolution is given one way only (a JFIF density
 * of 150 x 0, a TIFF with XResolution and no YResolution or one of 0) has none, and is written and judged at
 * 200 dpi both ways, never at the side given: 20000 pixels at a JFIF density of 100 x 0 are 100 inches, a
 * page, and 7 at 150 x 0 are under 0.04 inch, refused.
 * Every format writes a page at a whole number of dots per inch:
 * a TIFF or JPEG page whose resolution is no whole number (40 dots a centimetre are 101.6 dpi; a JFIF density
 * in dots a centimetre, an Exif rational of 150.5) is written at the nearest whole one when its size changes
 * by no more than a point (or half a pixel, below 36 dpi) in either direction, as the PDF reader requires of
 * its pages, and is refused (KQ_INVALID_FORMAT, 8192) otherwise: 640 x 800 pixels at 40 dots a centimetre
 * would be 1.7 x 2.2 pt smaller at 102 dpi, and a JPEG of vips (1 pixel a millimetre, 25.4 dpi) wider or
 * higher than about 35 pixels would not keep its size at 25 dpi. The segmentation parameter
 * file (format 1) is chosen by each page's resolution after down sampling. Answers:
 *   0     (KQ_SUCCESS) every page is in the document;
 *   8193  (KQ_INVALID_FILE) every page is in the document, but at least one is damaged (see above; the
 *         log names each one); also a TIFF file in which no page can be found (its first directory offset
 *         0, the file ending before its first directory is whole: what a writer that puts the directory
 *         last leaves when cut short, or no directory but reduced-resolution copies and transparency
 *         masks) and a PDF of no pages, which add nothing;
 *   8192  (KQ_INVALID_FORMAT) a file of a format the library does not read, or a page refused for its data
 *         or layout (a PDF whose later pages cannot be read answers 8192 after the pages that could be; a
 *         PDF none of whose pages can be found answers 8192);
 *   8196, 8197, 8200  (KQ_UNSUPPORTED_C_SPACE, KQ_UNSUPPORTED_BITS, KQ_UNSUPPORTED_COMPRESS) a page of a
 *         colour space, bit depth or TIFF compression the library does not take (8200: a TIFF compression
 *         other than 1, 6, 7 and 32773, Group 3 and Group 4 fax pages included);
 *   1     (KQ_CANCELED) cancelled by KQMRCPDFCancel; the page about to be converted is not in the document.
 *         The cancel stays set: every later File and Page call of the job answers 1 at its first page,
 *         until the next Init;
 *   4097  (KQ_UNSUPPORT_PARAM) a record of another kind, a KQDownSample whose method is none of 0-7, or a
 *         KQDeskew whose detectangle or availability is outside its range; 4098 (KQ_NO_DIRECTORY) the
 *         segmentation parameter file of the page's resolution is missing; -2 (KQ_SEQUENCE_ERROR) no job is
 *         open; -3 (KQ_FILE_CANNOT_OPEN) inputPath cannot be opened, or names no regular file (a folder, a
 *         FIFO, a device); -4 (KQ_FILE_IO_ERROR) a write to the output failed, this call's page being the
 *         one whose bytes did not all reach the file (the document is lost, see above); -1 (KQ_ETC_ERROR)
 *         any other failure (memory), and a down sampling that would leave the page 0 pixels wide or high.
 * The records are checked first (4097), then the job (-2, and -4 once its document is lost), then the input.
 * Every answer but 0 has its line in the library's log when the ini turns the log on. */
int KQMRCPDFFile(const char* inputPath, KQProgressCallback progress, ...);
/* Adds one page held in memory. Answers as File does for one page, and 4097 (KQ_UNSUPPORT_PARAM: descriptor
 * of a later version, no pixels, an empty page or one above 2^31 - 1 bytes, no resolution), 4100
 * (KQ_INVALID_C_SPACE: colour), 4101 (KQ_INVALID_NUM_P: samples a pixel), 4102 (KQ_INVALID_BITS: bits a
 * sample) or 4103 (KQ_INVALID_INTLV: interleave) for a descriptor it refuses; nothing of a refused page
 * reaches the document. Checks in this order: the job (-2 none open, -4 its document lost), the records
 * (4097), the segmentation parameter file of the page's resolution (4098), the descriptor. The parameter file
 * is chosen by the descriptor's dpi, before any down sampling. */
int KQMRCPDFPage(const unsigned char* pixels, const KQPageDesc* page, KQProgressCallback progress, ...);
/* Finishes the document and closes the job. Answers 0 when the document is complete; also when no job is
 * open, and when no page was ever added (the empty output is then removed, as it is no document). When
 * the document could not be finished, or a write to the output failed during the job, the output is
 * removed and End answers the failure: -4 (KQ_FILE_IO_ERROR) for a failed write, -1 (KQ_ETC_ERROR)
 * otherwise. What is removed is only the
 * regular file that Init created or truncated (the same device and inode), also when outputPath is a
 * symbolic link to it (the link stays); whatever else outputPath names by then is left alone.
 * A linearised document whose second pass cannot be written (an object that does not take its planned
 * place, a page that cannot be read back, or a write of it that fails: a full disk, a file size limit)
 * is written as the ordinary document in its place, with every page: deliberately, since the ordinary
 * document is whole, the library logs warning 3 ("document written unlinearised") and End answers 0. Only
 * when the ordinary document cannot be written either does End answer -4. */
int KQMRCPDFEnd(void);
/* Asks the running conversion to stop; may be called from any thread. Always 0. */
int KQMRCPDFCancel(void);
/* Calls progress ten times, two seconds apart, with pages 1 to 10 of 10. Always 0. */
int KQMRCPDFFileTest(int ignored, KQProgressCallback progress, ...);

#ifdef __cplusplus
}
#endif

#endif
