/*
 * Reads tokens and scoped names by moving the line's read position, and puts scopes and names
 * together with "::". Tokens are views of the line, while joined names own their text. PeekToken,
 * and AcceptKeyword when the word does not fit, put the position back, so a caller can try one
 * reading after another.
 */
#include "script/compiler/source/tokens.h"

namespace pimora {
namespace {

constexpr std::u16string_view kScopeSign = u"::";

}  // namespace

Token ReadToken(RTMSourceStream& line) {
  // The end is no error: it gives an empty token of kind kEnd, which IsEnd recognises.
  if (line.IsEndOfStream()) return {};
  const int start = line.GetPosition();
  const TokenKind kind = line.ReadTokenKind();
  return {line.GetTextSince(start), kind};
}

Token PeekToken(RTMSourceStream& line) {
  const int start = line.GetPosition();
  const Token token = ReadToken(line);
  line.SetPosition(start);
  return token;
}

std::u16string_view ReadRest(RTMSourceStream& line) {
  const std::u16string_view rest = line.GetRest();
  line.Advance(rest.size());
  return rest;
}

bool AcceptKeyword(RTMSourceStream& line, std::u16string_view keyword,
                   const CompilerOptions& options) {
  const int start = line.GetPosition();
  if (options.MatchKeyword(keyword, ReadToken(line).text)) return true;
  line.SetPosition(start);
  return false;
}

bool IsNextOneOf(RTMSourceStream& line, std::u16string_view characters) {
  return !line.IsEndOfStream() && characters.find(line.PeekChar()) != std::u16string_view::npos;
}

void QualifiedName::AddComponent(std::u16string_view name) {
  full_ += kScopeSign;
  // At least 2 after any call, because of the sign before it, so 0 can mean that there is no
  // scope, even if the first component is empty.
  last_start_ = full_.size();
  full_ += name;
}

std::u16string_view QualifiedName::Scope() const {
  // For A::B::c the last component starts at 6, and without the sign before it 4 characters
  // remain, "A::B".
  return std::u16string_view(full_).substr(0, HasScope() ? last_start_ - kScopeSign.size() : 0);
}

QualifiedName ReadQualifiedName(RTMSourceStream& line) {
  // A "::" at the end of the line adds an empty last component, which is left for the caller to
  // notice.
  QualifiedName name(ReadToken(line).text);
  while (line.AcceptToken(kScopeSign)) name.AddComponent(ReadToken(line).text);
  return name;
}

std::u16string JoinScope(std::u16string_view scope, std::u16string_view name) {
  std::u16string joined(scope);
  if (!scope.empty() && !name.empty()) joined += kScopeSign;
  joined += name;
  return joined;
}

}  // namespace pimora
