// Reading tokens from a line without copying them. A token is a view of the line's text, and is
// valid until that text is replaced.
#pragma once

#include <string>
#include <string_view>

#include "script/compiler/source/options.h"
#include "script/object/source_stream.h"

namespace pimora {

struct Token {
  bool IsWord() const { return kind == TokenKind::kWord; }
  bool IsEnd() const { return text.empty(); }
  bool operator==(std::u16string_view other) const { return text == other; }

  std::u16string_view text;
  TokenKind kind = TokenKind::kEnd;
};

Token ReadToken(RTMSourceStream& line);
Token PeekToken(RTMSourceStream& line);
// Everything up to the end of the line.
std::u16string_view ReadRest(RTMSourceStream& line);
// Consumes the next token if it is an accepted spelling of `keyword`.
bool AcceptKeyword(RTMSourceStream& line, std::u16string_view keyword,
                   const CompilerOptions& options);

// Skips white space, and tells whether the next character is one of `characters`.
bool IsNextOneOf(RTMSourceStream& line, std::u16string_view characters);

// Whether the token introduces a value: ":=", or the discouraged "=".
inline bool IsInitializerSign(const Token& token) { return token == u":=" || token == u"="; }

// A name with its scope, such as A::B::c.
class QualifiedName {
 public:
  explicit QualifiedName(std::u16string_view name = {}) : full_(name) {}

  void AddComponent(std::u16string_view name);

  const std::u16string& Full() const { return full_; }
  // "A::B", or empty without a scope.
  std::u16string_view Scope() const;
  // "c".
  std::u16string_view Last() const { return std::u16string_view(full_).substr(last_start_); }
  bool HasScope() const { return last_start_ != 0; }

 private:
  std::u16string full_;
  size_t last_start_ = 0;
};

// Reads a token, and another after each "::".
QualifiedName ReadQualifiedName(RTMSourceStream& line);

// Both with "::" between them, or the one that is not empty.
std::u16string JoinScope(std::u16string_view scope, std::u16string_view name);

}  // namespace pimora
