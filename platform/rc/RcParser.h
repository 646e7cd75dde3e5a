#pragma once
// Parser of resource scripts.
//
// Statements (the set grows statement by statement; each has its own parse function):
//   #define NAME number
//   #include "header.h"                 only the header's `#define NAME number` lines count, so
//                                       that C++ code and scripts share one list of ids
//   LANGUAGE a, b                       accepted and ignored: a language library is its own module
//   STRINGTABLE BEGIN  id "text"  …  END
//   id VERSIONINFO fixed-info… BEGIN BLOCK "name" BEGIN … END  VALUE "key", "text" | numbers … END
//   id|name TYPE "file"                 TYPE is BITMAP, ICON, CURSOR, RCDATA or any other name (PNG)
//   EXPORTS BEGIN  name @ordinal  …  END
//   id DIALOG|DIALOGEX x, y, cx, cy  STYLE/EXSTYLE/CAPTION/FONT/MENU/CLASS…  BEGIN controls END
//   id DLGINIT BEGIN  controlId, "entry", "entry" …  END   (initial list entries)
//   id MENU BEGIN  POPUP "text" BEGIN MENUITEM "text", id [, GRAYED…] | MENUITEM SEPARATOR … END  END
//   id ACCELERATORS BEGIN  "key"|number, id [, VIRTKEY, CONTROL, SHIFT, ALT, NOINVERT]  …  END
//   (RcParser_ui.cpp; style words are the Windows names: WS_*, DS_*, BS_*, ES_*, …, and NOT x)
// Ids are numbers or #defined names (1 to 65535).

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/rc/RcLexer.h"
#include "platform/rc/RcScript.h"

namespace sdrc {

class RcParser {
public:
    /// Answers the text of an included header by the name written in the script; throws RcError
    /// (with the line given) when it cannot be read.
    using IncludeReader = std::function<std::string(const std::string& name, int line)>;

    /// Parses a whole script; throws RcError naming the line and what was expected. Without a
    /// reader, #include is an error.
    static RcScript parse(std::string_view source, const IncludeReader& readInclude = nullptr);

private:
    RcParser(std::string_view source, const IncludeReader& readInclude);
    void advance();
    Token expect(TokenKind kind, const char* what);
    uint32_t numberValue(const char* what); // number or defined name, with `|` between terms
    uint16_t resourceId(const char* what);
    void parseStatement(RcScript& script);
    void parseDefine();
    void parseInclude();
    void readHeaderDefines(const std::string& header, const std::string& name, int includeLine);
    void parseStringTable(RcScript& script);
    void parseVersionInfo(RcScript& script, uint16_t id, int line);
    VersionNode parseVersionBlock(int line);
    void parseExports(RcScript& script);
    // Dialogs, menus and accelerator tables (RcParser_ui.cpp).
    bool parseUiResource(RcScript& script, const Token& type, uint16_t id, const std::string& name, int line);
    void parseDialog(RcScript& script, uint16_t id, const std::string& name, int line, bool extended);
    void parseDialogControl(sdui::DialogTemplate& dialog, const Token& keyword);
    void parseDialogInit(RcScript& script, uint16_t id, const std::string& name, int line);
    void parseMenu(RcScript& script, uint16_t id, const std::string& name, int line);
    void parseMenuItems(std::vector<sdui::MenuItemTemplate>& items, int depth);
    void parseAccelerators(RcScript& script, uint16_t id, const std::string& name, int line);
    uint32_t styleValue(uint32_t initial, const char* what);
    int16_t coordinate(const char* what);

    RcLexer lexer_;
    Token tok_;
    std::map<std::string, uint32_t> defines_;
    const IncludeReader& readInclude_;
};

} // namespace sdrc
