#pragma once
// The resource table every module carries.
//
// The resource compiler (platform/rc) turns a module's resource script into one C++ source that
// defines a ModuleResourceTable and registers it with the platform when the module is loaded
// (a static constructor) and withdraws it when the module is unloaded. The platform finds the
// module a table belongs to from the table's own address, so the executable, shared objects and
// language resource libraries (shared objects carrying only a table) are all served alike.
//
// The table is plain constant data: no pointer in it is ever freed and all of it lives as long as
// the module is mapped.

#include <cstdint>

namespace sdres {

/// Resource type numbers of the Windows resource format (RT_* values).
enum class ResourceType : uint16_t {
    Cursor = 1,
    Bitmap = 2,
    Icon = 3,
    Menu = 4,
    Dialog = 5,
    String = 6,
    Accelerator = 9,
    RcData = 10,
    Version = 16,
};

/// One entry of the module's string table; text is UTF-8 of `length` bytes followed by a NUL.
struct StringResource {
    uint16_t id;
    uint32_t length;
    const char* text;
};

/// A binary resource: version blocks, images, and later dialog templates, menus, accelerators.
/// A resource type is either a number (`typeName` null) or a name such as "PNG" (`typeId` 0);
/// likewise the resource itself is either numbered (`name` null) or named.
struct DataResource {
    uint16_t typeId;
    const char* typeName;
    uint16_t id;
    const char* name;
    const unsigned char* data;
    uint32_t size;
};

/// An export reachable by ordinal through GetProcAddress.
struct ExportOrdinal {
    uint16_t ordinal;
    const char* name;
};

/// Layout version of ModuleResourceTable; bumped when fields are added.
constexpr uint32_t kResourceTableFormat = 1;

/// The whole table of one module. Strings are sorted by id, ordinals by ordinal.
struct ModuleResourceTable {
    uint32_t format;
    const StringResource* strings;
    uint32_t stringCount;
    const DataResource* data;
    uint32_t dataCount;
    const ExportOrdinal* ordinals;
    uint32_t ordinalCount;
};

} // namespace sdres

extern "C" {
/// Makes `table` the resource table of the module that contains it. Called by generated code only.
void SdRegisterResourceTable(const sdres::ModuleResourceTable* table);
/// Withdraws a table registered before; unknown tables are ignored.
void SdUnregisterResourceTable(const sdres::ModuleResourceTable* table);
}
