#pragma once
// What a resource script declares, as the parser hands it to the code writer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MenuTemplate.h"

namespace sdrc {

/// A node of a version block: a BLOCK with children, or a VALUE with text or binary data.
struct VersionNode {
    std::string key;
    bool isBlock = false;
    bool isText = false;
    std::string text;            // VALUE "Key", "text"
    std::vector<uint8_t> binary; // VALUE "Key", 0x411, 1200 (16-bit words, or 32-bit with L)
    std::vector<VersionNode> children;
    int line = 0;
};

/// `id VERSIONINFO` with its fixed information and its blocks.
struct VersionResource {
    uint16_t id = 1;
    uint32_t fileVersionMS = 0, fileVersionLS = 0;
    uint32_t productVersionMS = 0, productVersionLS = 0;
    uint32_t fileFlagsMask = 0, fileFlags = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
    std::vector<VersionNode> blocks;
    int line = 0;
};

/// `id TYPE "file"`: the bytes of a file beside the script (PNG, BITMAP, ICON, CURSOR, RCDATA, …).
struct FileResource {
    uint16_t typeId = 0;  // 0 with a type name
    std::string typeName; // e.g. "PNG"
    uint16_t id = 0;      // 0 with a resource name
    std::string name;
    std::string path; // as written, relative to the script's folder
    int line = 0;
};

/// `id DIALOG` / `id DIALOGEX` and its controls.
struct DialogResource {
    uint16_t id = 0;
    std::string name;
    sdui::DialogTemplate dialog;
    int line = 0;
};

/// `id DLGINIT`: initial entries of a dialog's combo boxes and list boxes, by control id.
struct DialogInitResource {
    uint16_t id = 0;
    std::string name;
    std::vector<std::pair<int, std::vector<std::string>>> lists;
    int line = 0;
};

/// A resource already in its stored byte form (menus, accelerator tables).
struct BinaryResource {
    uint16_t typeId = 0;
    uint16_t id = 0;
    std::string name;
    std::vector<uint8_t> bytes;
    int line = 0;
};

struct RcScript {
    std::map<uint16_t, std::string> strings; // STRINGTABLE entries by id
    std::map<uint16_t, int> stringLines;     // where each string was declared
    std::vector<VersionResource> versions;
    std::vector<FileResource> files;
    std::map<uint16_t, std::string> ordinals; // EXPORTS: ordinal → exported name
    std::vector<DialogResource> dialogs;
    std::vector<DialogInitResource> dialogInits;
    std::vector<BinaryResource> binaries; // menus and accelerator tables
};

} // namespace sdrc
