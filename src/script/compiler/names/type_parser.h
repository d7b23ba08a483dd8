// Reads types and function prototypes.
//
//   type        void | [const] name {:: name} [< type >] [&] {"[" [constant] "]"} {&}
//   prototype   [type] name {:: name} ( arguments ) {modifier}
//               type [scope ::] operator sign ( arguments ) {modifier}
//               [scope ::] operator type ( arguments ) {modifier}
#pragma once

#include <string_view>

#include "script/compiler/source/tokens.h"
#include "script/object/types/prototype_info.h"

namespace pimora {

class Compilation;

class TypeParser {
 public:
  explicit TypeParser(Compilation& state) : state_(state) {}

  // The prototype of Integer, Uint8, String and so on; null for any other name.
  ValuePtr CreateBuiltinType(std::u16string_view name) const;
  // The type of that full name.
  ZAMError ResolveTypeName(RTMTypeDescriptor& type, std::u16string_view name);

  // A failure leaves the read position where it was, so the text can be tried as something else.
  ZAMError ParseTypeDescriptor(RTMTypeDescriptor& type, RTMSourceStream& line);

  // Reads to the end of the line, into a new prototype.
  ZAMError ParsePrototype(RTMPrototypeInfo& prototype, RTMSourceStream& line);
  // Reads from after "(" to after ")".
  ZAMError ParseArgumentList(RTMPrototypeInfo& prototype, RTMSourceStream& line);

 private:
  ZAMError ParseType(RTMTypeDescriptor& type, RTMSourceStream& line);
  bool FindWrittenType(RTMTypeDescriptor& type, const QualifiedName& name);
  ZAMError ParseElementType(RTMTypeDescriptor& type, RTMSourceStream& line);
  ZAMError ParseDimensions(RTMTypeDescriptor& type, RTMSourceStream& line);
  void MakeReference(RTMTypeDescriptor& type);

  ZAMError ParseReturnTypeAndName(RTMPrototypeInfo& prototype, RTMSourceStream& line);
  ZAMError ParseOperatorSign(std::u16string& sign, RTMSourceStream& line);
  ZAMError ParseArgument(RTMPrototypeInfo& prototype, RTMTypeDescriptor type,
                         RTMSourceStream& line);
  ZAMError ParseModifiers(RTMPrototypeInfo& prototype, RTMSourceStream& line);

  Compilation& state_;
};

}  // namespace pimora
