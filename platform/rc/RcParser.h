#pragma once
// Parser of resource scripts.
//
// Statements (the set grows statement by statement; each has its own parse function):
//   #define NAME number
//   LANGUAGE a, b                       accepted and ignored: a language library is its own module
//   STRINGTABLE BEGIN  id "text"  …  END
//   id VERSIONINFO fixed-info… BEGIN BLOCK "name" BEGIN … END  VALUE "key", "text" | numbers … END
//   id|name TYPE "file"                 TYPE is BITMAP, ICON, CURSOR, RCDATA or any other name (PNG)
//   EXPORTS BEGIN  name @ordinal  …  END
// Ids are numbers or #defined names (1 to 65535).

#include <map>
#include <string>
#include <string_view>

#include "platform/rc/RcLexer.h"
#include "platform/rc/RcScript.h"

namespace sdrc {

class RcParser {
 public:
  /// Parses a whole script; throws RcError naming the line and what was expected.
  static RcScript parse(std::string_view source);

 private:
  explicit RcParser(std::string_view source);
  void advance();
  Token expect(TokenKind kind, const char* what);
  uint32_t numberValue(const char* what);   // number or defined name, with `|` between terms
  uint16_t resourceId(const char* what);
  void parseStatement(RcScript& script);
  void parseDefine();
  void parseStringTable(RcScript& script);
  void parseVersionInfo(RcScript& script, uint16_t id, int line);
  VersionNode parseVersionBlock(int line);
  void parseExports(RcScript& script);

  RcLexer lexer_;
  Token tok_;
  std::map<std::string, uint32_t> defines_;
};

}  // namespace sdrc
