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
  uint32_t numberValue(const char* what);   // number or defined name, with `|` between terms
  uint16_t resourceId(const char* what);
  void parseStatement(RcScript& script);
  void parseDefine();
  void parseInclude();
  void readHeaderDefines(const std::string& header, const std::string& name, int includeLine);
  void parseStringTable(RcScript& script);
  void parseVersionInfo(RcScript& script, uint16_t id, int line);
  VersionNode parseVersionBlock(int line);
  void parseExports(RcScript& script);

  RcLexer lexer_;
  Token tok_;
  std::map<std::string, uint32_t> defines_;
  const IncludeReader& readInclude_;
};

}  // namespace sdrc
