/*
 * Defines the shared binary vocabulary through which an application, the source manager and a data
 * source talk. A call names its operation by a data group, a data argument type and a message, and
 * passes in `pData` the address of the record that the type calls for. The result is a TWRC code,
 * and a failure is explained by a second call that fills a TW_STATUS. Callers and sources may be
 * built separately, so field order, widths and code values are a fixed contract, and the
 * static_asserts stop the build when a checked layout moves.
 */
#pragma once
// TWAIN 1.x records and codes, written from the public TWAIN standard (versions 1.8 and 1.9).
//
// Records are packed to 2 bytes as the standard lays them out. Records holding only numbers and
// strings have the sizes the standard gives (TW_IDENTITY is 156 bytes); records holding a handle
// or a pointer (TW_MEMREF, TW_HANDLE) grow with the pointer size of the machine, as they do in any
// 64-bit build of the standard's header. Containers with an item list (TW_ARRAY,
// TW_ENUMERATION) are allocated as offsetof(ItemList) + item size × count bytes.
//
// The entry points: the data source manager exports DSM_Entry (ordinal 1 of its module); every
// data source exports DS_Entry. Both use C linkage.

#include <cstddef>
#include <cstdint>

#include "platform/base/WinTypes.h"

// Basic types (TWAIN 1.x, chapter 8 "Data Types and Data Structures").
typedef char TW_INT8;
// The exact-width types matter because these names become record fields: a plain `int` or `long`
// could change size between platforms and shift each field after it.
typedef int16_t TW_INT16;
typedef int32_t TW_INT32;
typedef uint8_t TW_UINT8;
typedef uint16_t TW_UINT16;
typedef uint32_t TW_UINT32;
// Two bytes wide, unlike the one-byte C++ `bool` usual on these platforms or the four-byte Win32
// BOOL, so a pointer to either of those must not be passed where a pTW_BOOL is expected.
typedef uint16_t TW_BOOL;
typedef HANDLE TW_HANDLE;
typedef LPVOID TW_MEMREF;
// Holds 32 characters, a terminator and one spare byte. The even length keeps the field that
// follows on a 2-byte boundary without hidden padding.
typedef char TW_STR32[34];
typedef char TW_STR64[66];
typedef char TW_STR128[130];
// Unlike the shorter strings this one has no spare byte: 255 characters and the terminator already
// make an even 256.
typedef char TW_STR255[256];

typedef TW_UINT8* pTW_UINT8;
typedef TW_UINT16* pTW_UINT16;
typedef TW_UINT32* pTW_UINT32;
typedef TW_INT16* pTW_INT16;
typedef TW_INT32* pTW_INT32;
typedef TW_BOOL* pTW_BOOL;
typedef TW_HANDLE* pTW_HANDLE;

#pragma pack(push, 2)

/// Fixed-point number: Whole + Frac / 65536.
struct TW_FIX32 {
    // Only Whole carries a sign, and Frac always adds upward. So 300.5 is Whole 300, Frac 32768,
    // while -1.25 is Whole -2, Frac 49152 (-2 + 0.75).
    TW_INT16 Whole;
    TW_UINT16 Frac;
};
typedef TW_FIX32* pTW_FIX32;

// Holds four edge positions, not an origin with a size, so the width is Right minus Left. The
// values are in the unit chosen through ICAP_UNITS: 8.5 inches is Whole 8, Frac 32768.
struct TW_FRAME {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};
typedef TW_FRAME* pTW_FRAME;

// Four 16-bit numbers and a 34-byte string make 42 bytes. It is embedded by value in TW_IDENTITY,
// so growing it would move every field there from ProtocolMajor on.
struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};
typedef TW_VERSION* pTW_VERSION;

/// Who an application or a source is. The manager assigns Id.
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    // A set of DG_ bits joined with OR: control and image together are 0x0003. It starts at offset
    // 50, which is no multiple of 4, so it depends on the 2-byte packing.
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};
typedef TW_IDENTITY* pTW_IDENTITY;

// Containers of capability values.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    // Four bytes of room, to be read as ItemType says. A TW_FIX32 fits exactly, but a TW_FRAME or
    // a string does not, so sizeof(TW_ONEVALUE) is too small an allocation for those.
    TW_UINT32 Item;
};
typedef TW_ONEVALUE* pTW_ONEVALUE;

// CurrentIndex and DefaultIndex are zero-based positions in the list, not values. With the items
// 100, 200 and 300, a CurrentIndex of 1 selects 200.
struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    // Marks where the items begin. Since it is a byte array, item i lies at i × item size, not at
    // ItemList[i]. Five TW_UINT16 items need 14 + 5 × 2 = 24 bytes; starting from sizeof would
    // count the placeholder byte and its padding as well.
    TW_UINT8 ItemList[1];
};
typedef TW_ENUMERATION* pTW_ENUMERATION;

// Describes evenly spaced values without listing them: 100 to 600 in steps of 100 stands for six
// values. Here the default and current fields are values, not indexes, and each 32-bit field holds
// the bits of an ItemType value, such as a whole TW_FIX32.
struct TW_RANGE {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
};
typedef TW_RANGE* pTW_RANGE;

// A plain list with no current or default choice. Three TW_UINT16 items take 6 + 3 × 2 = 12 bytes.
struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT8 ItemList[1];
};
typedef TW_ARRAY* pTW_ARRAY;

// ConType tells which container record lies behind hContainer, so it must be checked before the
// memory is cast to TW_ONEVALUE, TW_ENUMERATION, TW_RANGE or TW_ARRAY.
struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    // A handle to global memory, not a pointer: it has to be locked to reach the container. By the
    // standard, the application frees a container that a source returned for MSG_GET.
    TW_HANDLE hContainer;
};
typedef TW_CAPABILITY* pTW_CAPABILITY;

/// An application's window message handed to the source; TWMessage carries a notification back.
struct TW_EVENT {
    TW_MEMREF pEvent;
    // Holds MSG_NULL when the source has nothing to report, otherwise a notice such as
    // MSG_XFERREADY or MSG_CLOSEDSREQ.
    TW_UINT16 TWMessage;
};
typedef TW_EVENT* pTW_EVENT;

// Goes with MSG_ENABLEDS and MSG_DISABLEDS. The two flags take four bytes together, which puts
// hParent at offset 4.
struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};
typedef TW_USERINTERFACE* pTW_USERINTERFACE;

// The answer to DG_CONTROL / DAT_STATUS / MSG_GET, asked after a call returned TWRC_FAILURE.
// ConditionCode is one of the TWCC values.
struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};
typedef TW_STATUS* pTW_STATUS;

struct TW_PENDINGXFERS {
    // Zero means that no transfer is left. By the standard, 0xFFFF means that more are waiting but
    // their number is not known, so it must not be used as a loop count.
    TW_UINT16 Count;
    // Both names share the same four bytes, so writing one changes the other and the record stays
    // at 6 bytes.
    union {
        TW_UINT32 EOJ;
        TW_UINT32 Reserved;
    };
};
typedef TW_PENDINGXFERS* pTW_PENDINGXFERS;

// All three are byte counts. The source states its limits and preference, and the application then
// allocates a buffer between the smallest and the largest.
struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};
typedef TW_SETUPMEMXFER* pTW_SETUPMEMXFER;

struct TW_SETUPFILEXFER {
    TW_STR255 FileName;
    TW_UINT16 Format;
    TW_INT16 VRefNum;
};
typedef TW_SETUPFILEXFER* pTW_SETUPFILEXFER;

// Flags joins one owner bit with one kind bit: an application's plain pointer is TWMF_APPOWNS |
// TWMF_POINTER = 0x0009. The kind bit decides whether TheMem is an address or a handle that needs
// locking first.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
};
typedef TW_MEMORY* pTW_MEMORY;

// Describes one buffer of a memory transfer, a strip or a tile, rather than the whole picture.
// XOffset and YOffset place it in the image, and BytesPerRow includes row padding, so rows must be
// stepped by it and not by Columns.
struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};
typedef TW_IMAGEMEMXFER* pTW_IMAGEMEMXFER;

struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    // The standard lets a source report -1 here when the length is not known before scanning, so
    // check the sign before sizing a buffer from it.
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    // Has room for eight channels, of which the first SamplesPerPixel count. For 8-bit RGB three
    // entries hold 8 and BitsPerPixel is 24.
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};
typedef TW_IMAGEINFO* pTW_IMAGEINFO;

struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};
typedef TW_IMAGELAYOUT* pTW_IMAGELAYOUT;

struct TW_ELEMENT8 {
    TW_UINT8 Index;
    TW_UINT8 Channel1;
    TW_UINT8 Channel2;
    TW_UINT8 Channel3;
};
typedef TW_ELEMENT8* pTW_ELEMENT8;

struct TW_PALETTE8 {
    TW_UINT16 NumColors;
    TW_UINT16 PaletteType;
    // The table has 256 entries whatever NumColors says, so the record keeps one size: 4 + 256 × 4
    // = 1028 bytes. Entries from NumColors on carry no colour.
    TW_ELEMENT8 Colors[256];
};
typedef TW_PALETTE8* pTW_PALETTE8;

#pragma pack(pop)

static_assert(sizeof(TW_FIX32) == 4, "TW_FIX32 is 4 bytes");
static_assert(sizeof(TW_FRAME) == 16, "TW_FRAME is 16 bytes");
static_assert(sizeof(TW_VERSION) == 42, "TW_VERSION is 42 bytes");
static_assert(sizeof(TW_IDENTITY) == 156, "TW_IDENTITY is 156 bytes");
static_assert(offsetof(TW_IDENTITY, ProductName) == 122, "TW_IDENTITY.ProductName at 122");
static_assert(sizeof(TW_ONEVALUE) == 6, "TW_ONEVALUE is 6 bytes");
// A 2-byte type and three 4-byte numbers: 2 + 12 = 14.
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14, "TW_ENUMERATION items at 14");
static_assert(sizeof(TW_RANGE) == 22, "TW_RANGE is 22 bytes");
static_assert(offsetof(TW_ARRAY, ItemList) == 6, "TW_ARRAY items at 6");
static_assert(sizeof(TW_STATUS) == 4, "TW_STATUS is 4 bytes");
static_assert(sizeof(TW_PENDINGXFERS) == 6, "TW_PENDINGXFERS is 6 bytes");
static_assert(sizeof(TW_SETUPMEMXFER) == 12, "TW_SETUPMEMXFER is 12 bytes");
static_assert(sizeof(TW_SETUPFILEXFER) == 260, "TW_SETUPFILEXFER is 260 bytes");
static_assert(sizeof(TW_IMAGEINFO) == 42, "TW_IMAGEINFO is 42 bytes");
static_assert(sizeof(TW_IMAGELAYOUT) == 28, "TW_IMAGELAYOUT is 28 bytes");
static_assert(sizeof(TW_PALETTE8) == 1028, "TW_PALETTE8 is 1028 bytes");
// Records with a handle or pointer: the numbers before it keep their offsets.
static_assert(sizeof(TW_CAPABILITY) == 4 + sizeof(TW_HANDLE), "TW_CAPABILITY packs to 2");
// With 8-byte pointers this gives 10 bytes, where natural alignment would round the record up to
// 16.
static_assert(sizeof(TW_EVENT) == sizeof(TW_MEMREF) + 2, "TW_EVENT packs to 2");
static_assert(sizeof(TW_USERINTERFACE) == 4 + sizeof(TW_HANDLE), "TW_USERINTERFACE packs to 2");
static_assert(sizeof(TW_MEMORY) == 8 + sizeof(TW_MEMREF), "TW_MEMORY packs to 2");
// One 2-byte field and six 4-byte fields come first: 2 + 24 = 26.
static_assert(offsetof(TW_IMAGEMEMXFER, Memory) == 26, "TW_IMAGEMEMXFER.Memory at 26");

// Protocol version of this header.
constexpr TW_UINT16 TWON_PROTOCOLMINOR = 8;
constexpr TW_UINT16 TWON_PROTOCOLMAJOR = 1;

// Data groups.
constexpr TW_UINT32 DG_CONTROL = 0x0001;
// Groups are single bits so that SupportedGroups can combine them. The DAT and MSG codes are plain
// numbers and must be compared whole.
constexpr TW_UINT32 DG_IMAGE = 0x0002;
constexpr TW_UINT32 DG_AUDIO = 0x0004;

// Data argument types.
constexpr TW_UINT16 DAT_NULL = 0x0000;
// Codes from here upward are left for types that a vendor defines itself.
constexpr TW_UINT16 DAT_CUSTOMBASE = 0x8000;
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
constexpr TW_UINT16 DAT_EVENT = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
constexpr TW_UINT16 DAT_PARENT = 0x0004;
constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
constexpr TW_UINT16 DAT_STATUS = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
constexpr TW_UINT16 DAT_XFERGROUP = 0x000a;
// From here to DAT_PALETTE8 the types go with DG_IMAGE; the standard ones above go with
// DG_CONTROL. A type sent with the wrong group names a different, undefined operation.
constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
constexpr TW_UINT16 DAT_CIECOLOR = 0x0106;
constexpr TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
constexpr TW_UINT16 DAT_JPEGCOMPRESSION = 0x0109;
constexpr TW_UINT16 DAT_PALETTE8 = 0x010a;

// Messages.
constexpr TW_UINT16 MSG_NULL = 0x0000;
constexpr TW_UINT16 MSG_CUSTOMBASE = 0x8000;
constexpr TW_UINT16 MSG_GET = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
// Continues the walk that MSG_GETFIRST starts. TWRC_ENDOFLIST marks its normal end and is not an
// error.
constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
constexpr TW_UINT16 MSG_SET = 0x0006;
constexpr TW_UINT16 MSG_RESET = 0x0007;
constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
// This and the CLOSEDS notices travel from the source to the application, the reverse of the
// request messages around them.
constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
constexpr TW_UINT16 MSG_CHECKSTATUS = 0x0201;
constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
constexpr TW_UINT16 MSG_OPENDS = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
// Answered with TWRC_DSEVENT when the source consumed the window message, or TWRC_NOTDSEVENT when
// the application should dispatch it itself.
constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;

// Return codes.
constexpr TW_UINT16 TWRC_SUCCESS = 0;
constexpr TW_UINT16 TWRC_FAILURE = 1;
constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
constexpr TW_UINT16 TWRC_CANCEL = 3;
constexpr TW_UINT16 TWRC_DSEVENT = 4;
constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// A finished image transfer reports this rather than TWRC_SUCCESS. In a memory transfer
// TWRC_SUCCESS means that more buffers follow, so a loop testing for zero alone would mistake the
// last buffer for a failure.
constexpr TW_UINT16 TWRC_XFERDONE = 6;
constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;

// Condition codes.
constexpr TW_UINT16 TWCC_SUCCESS = 0;
constexpr TW_UINT16 TWCC_BUMMER = 1;
constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
constexpr TW_UINT16 TWCC_NODS = 3;
constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
constexpr TW_UINT16 TWCC_BADCAP = 6;
// The numbering jumps from 6 to 9, so a table indexed by condition code needs entries for the gap.
constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
constexpr TW_UINT16 TWCC_BADVALUE = 10;
constexpr TW_UINT16 TWCC_SEQERROR = 11;
constexpr TW_UINT16 TWCC_BADDEST = 12;
constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
constexpr TW_UINT16 TWCC_DENIED = 16;
constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
constexpr TW_UINT16 TWCC_PAPERJAM = 20;
constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;

// Container types.
constexpr TW_UINT16 TWON_ARRAY = 3;
// Container and item codes are separate number spaces: 5 is TWON_ONEVALUE in ConType but
// TWTY_UINT32 in ItemType.
constexpr TW_UINT16 TWON_ENUMERATION = 4;
constexpr TW_UINT16 TWON_ONEVALUE = 5;
constexpr TW_UINT16 TWON_RANGE = 6;
constexpr TW_UINT16 TWON_DONTCARE16 = 0xffff;
constexpr TW_UINT32 TWON_DONTCARE32 = 0xffffffffu;

// Item types.
constexpr TW_UINT16 TWTY_INT8 = 0x0000;
constexpr TW_UINT16 TWTY_INT16 = 0x0001;
constexpr TW_UINT16 TWTY_INT32 = 0x0002;
constexpr TW_UINT16 TWTY_UINT8 = 0x0003;
constexpr TW_UINT16 TWTY_UINT16 = 0x0004;
constexpr TW_UINT16 TWTY_UINT32 = 0x0005;
// The item type fixes the item size used to walk a list: 2 bytes for TWTY_BOOL, 4 for TWTY_FIX32,
// 16 for TWTY_FRAME and 34 for TWTY_STR32.
constexpr TW_UINT16 TWTY_BOOL = 0x0006;
constexpr TW_UINT16 TWTY_FIX32 = 0x0007;
constexpr TW_UINT16 TWTY_FRAME = 0x0008;
constexpr TW_UINT16 TWTY_STR32 = 0x0009;
constexpr TW_UINT16 TWTY_STR64 = 0x000a;
constexpr TW_UINT16 TWTY_STR128 = 0x000b;
constexpr TW_UINT16 TWTY_STR255 = 0x000c;

// Capabilities.
constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
constexpr TW_UINT16 ICAP_UNITS = 0x0102;
constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
constexpr TW_UINT16 CAP_AUTHOR = 0x1000;
constexpr TW_UINT16 CAP_CAPTION = 0x1001;
constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
constexpr TW_UINT16 CAP_TIMEDATE = 0x1004;
constexpr TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
constexpr TW_UINT16 CAP_EXTENDEDCAPS = 0x1006;
constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
constexpr TW_UINT16 CAP_CLEARPAGE = 0x1008;
constexpr TW_UINT16 CAP_FEEDPAGE = 0x1009;
constexpr TW_UINT16 CAP_REWINDPAGE = 0x100a;
constexpr TW_UINT16 CAP_INDICATORS = 0x100b;
constexpr TW_UINT16 CAP_SUPPORTEDCAPSEXT = 0x100c;
constexpr TW_UINT16 CAP_PAPERDETECTABLE = 0x100d;
constexpr TW_UINT16 CAP_UICONTROLLABLE = 0x100e;
constexpr TW_UINT16 CAP_DEVICEONLINE = 0x100f;
constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
constexpr TW_UINT16 CAP_THUMBNAILSENABLED = 0x1011;
constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
constexpr TW_UINT16 CAP_ENABLEDSUIONLY = 0x1014;
constexpr TW_UINT16 ICAP_AUTOBRIGHT = 0x1100;
constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
constexpr TW_UINT16 ICAP_CUSTHALFTONE = 0x1104;
constexpr TW_UINT16 ICAP_EXPOSURETIME = 0x1105;
constexpr TW_UINT16 ICAP_FILTER = 0x1106;
constexpr TW_UINT16 ICAP_FLASHUSED = 0x1107;
constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
constexpr TW_UINT16 ICAP_HALFTONES = 0x1109;
constexpr TW_UINT16 ICAP_HIGHLIGHT = 0x110a;
constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110c;
constexpr TW_UINT16 ICAP_LAMPSTATE = 0x110d;
constexpr TW_UINT16 ICAP_LIGHTSOURCE = 0x110e;
constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
constexpr TW_UINT16 ICAP_SHADOW = 0x1113;
constexpr TW_UINT16 ICAP_FRAMES = 0x1114;
constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
constexpr TW_UINT16 ICAP_MAXFRAMES = 0x111a;
constexpr TW_UINT16 ICAP_TILES = 0x111b;
constexpr TW_UINT16 ICAP_BITORDER = 0x111c;
constexpr TW_UINT16 ICAP_CCITTKFACTOR = 0x111d;
constexpr TW_UINT16 ICAP_LIGHTPATH = 0x111e;
constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111f;
constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
constexpr TW_UINT16 ICAP_ROTATION = 0x1121;
constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
constexpr TW_UINT16 ICAP_THRESHOLD = 0x1123;
constexpr TW_UINT16 ICAP_XSCALING = 0x1124;
constexpr TW_UINT16 ICAP_YSCALING = 0x1125;
constexpr TW_UINT16 ICAP_BITORDERCODES = 0x1126;
constexpr TW_UINT16 ICAP_PIXELFLAVORCODES = 0x1127;
constexpr TW_UINT16 ICAP_JPEGPIXELTYPE = 0x1128;
constexpr TW_UINT16 ICAP_TIMEFILL = 0x112a;
constexpr TW_UINT16 ICAP_BITDEPTH = 0x112b;
constexpr TW_UINT16 ICAP_BITDEPTHREDUCTION = 0x112c;

// Capability values.
constexpr TW_UINT16 TWSX_NATIVE = 0; // ICAP_XFERMECH
// The chosen mechanism decides which type the application then uses: DAT_IMAGENATIVEXFER,
// DAT_IMAGEFILEXFER or DAT_IMAGEMEMXFER.
constexpr TW_UINT16 TWSX_FILE = 1;
constexpr TW_UINT16 TWSX_MEMORY = 2;

constexpr TW_UINT16 TWPT_BW = 0; // ICAP_PIXELTYPE
constexpr TW_UINT16 TWPT_GRAY = 1;
constexpr TW_UINT16 TWPT_RGB = 2;
constexpr TW_UINT16 TWPT_PALETTE = 3;
constexpr TW_UINT16 TWPT_CMY = 4;
constexpr TW_UINT16 TWPT_CMYK = 5;
constexpr TW_UINT16 TWPT_YUV = 6;
constexpr TW_UINT16 TWPT_YUVK = 7;
constexpr TW_UINT16 TWPT_CIEXYZ = 8;

constexpr TW_UINT16 TWCP_NONE = 0; // ICAP_COMPRESSION
constexpr TW_UINT16 TWCP_PACKBITS = 1;
constexpr TW_UINT16 TWCP_GROUP31D = 2;
constexpr TW_UINT16 TWCP_GROUP31DEOL = 3;
constexpr TW_UINT16 TWCP_GROUP32D = 4;
constexpr TW_UINT16 TWCP_GROUP4 = 5;
constexpr TW_UINT16 TWCP_JPEG = 6;
constexpr TW_UINT16 TWCP_LZW = 7;
constexpr TW_UINT16 TWCP_JBIG = 8;

constexpr TW_UINT16 TWUN_INCHES = 0; // ICAP_UNITS
constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
constexpr TW_UINT16 TWUN_PICAS = 2;
constexpr TW_UINT16 TWUN_POINTS = 3;
constexpr TW_UINT16 TWUN_TWIPS = 4;
constexpr TW_UINT16 TWUN_PIXELS = 5;

constexpr TW_UINT16 TWFF_TIFF = 0; // ICAP_IMAGEFILEFORMAT, TW_SETUPFILEXFER.Format
constexpr TW_UINT16 TWFF_PICT = 1;
constexpr TW_UINT16 TWFF_BMP = 2;
constexpr TW_UINT16 TWFF_XBM = 3;
constexpr TW_UINT16 TWFF_JFIF = 4;
constexpr TW_UINT16 TWFF_FPX = 5;
constexpr TW_UINT16 TWFF_TIFFMULTI = 6;
constexpr TW_UINT16 TWFF_PNG = 7;

constexpr TW_UINT16 TWBO_LSBFIRST = 0; // ICAP_BITORDER
// The leftmost pixel of a 1-bit row is in the highest bit of the first byte.
constexpr TW_UINT16 TWBO_MSBFIRST = 1;

constexpr TW_UINT16 TWPF_CHOCOLATE = 0; // ICAP_PIXELFLAVOR: 0 is black
// The opposite sense, where 0 is white. Ignoring the flavour shows a black-and-white page as its
// negative.
constexpr TW_UINT16 TWPF_VANILLA = 1;

constexpr TW_UINT16 TWPC_CHUNKY = 0; // ICAP_PLANARCHUNKY
// Each colour has a plane of its own, whereas chunky data keeps the samples of one pixel side by
// side.
constexpr TW_UINT16 TWPC_PLANAR = 1;

constexpr TW_UINT16 TWSS_NONE = 0; // ICAP_SUPPORTEDSIZES
constexpr TW_UINT16 TWSS_A4LETTER = 1;
constexpr TW_UINT16 TWSS_B5LETTER = 2;
constexpr TW_UINT16 TWSS_USLETTER = 3;
constexpr TW_UINT16 TWSS_USLEGAL = 4;
constexpr TW_UINT16 TWSS_A5 = 5;
constexpr TW_UINT16 TWSS_B4 = 6;
constexpr TW_UINT16 TWSS_B6 = 7;
constexpr TW_UINT16 TWSS_USLEDGER = 9;
constexpr TW_UINT16 TWSS_USEXECUTIVE = 10;
constexpr TW_UINT16 TWSS_A3 = 11;
constexpr TW_UINT16 TWSS_B3 = 12;
constexpr TW_UINT16 TWSS_A6 = 13;
constexpr TW_UINT16 TWSS_JISB4 = 38;

constexpr TW_UINT32 TWMF_APPOWNS = 0x0001; // TW_MEMORY.Flags
constexpr TW_UINT32 TWMF_DSMOWNS = 0x0002;
constexpr TW_UINT32 TWMF_DSOWNS = 0x0004;
constexpr TW_UINT32 TWMF_POINTER = 0x0008;
constexpr TW_UINT32 TWMF_HANDLE = 0x0010;

constexpr TW_UINT16 TWLG_USA = 13; // TW_VERSION.Language
constexpr TW_UINT16 TWCY_USA = 1;  // TW_VERSION.Country
constexpr TW_UINT16 TWCY_JAPAN = 81;

/// The data source manager's entry point (ordinal 1 of its module).
typedef TW_UINT16 (*DSMENTRYPROC)(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 dg, TW_UINT16 dat,
                                  TW_UINT16 msg, TW_MEMREF pData);
/// A data source's entry point.
typedef TW_UINT16 (*DSENTRYPROC)(pTW_IDENTITY pOrigin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                 TW_MEMREF pData);

extern "C" {
/// The data source manager's entry point; see platform/twain/DataSourceManager.h for what it does.
TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF pData);
}
