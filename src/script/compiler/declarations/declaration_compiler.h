// Compiles the statements that declare something: modules and options, variables, constants and
// data, types, and functions.
//
// Most of them only fill tables. The code that they do emit creates variables, runs constructors,
// and enters and leaves functions. A statement that fails keeps the items it had already declared.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "script/compiler/names/block_stack.h"
#include "script/compiler/source/keywords.h"
#include "script/compiler/source/tokens.h"
#include "script/object/types/class_info.h"
#include "script/vm/opcodes.h"

namespace pimora {

class Compilation;

class DeclarationCompiler {
 public:
  explicit DeclarationCompiler(Compilation& state) : state_(state) {}

  // `line` stands after the keyword, if that was written.
  ZAMError CompileDeclaration(Keyword keyword, RTMSourceStream& line);
  // A line of an Enumerator block.
  ZAMError CompileEnumeratorItem(RTMSourceStream& line);

 private:
  // What stands after the name in a Variable statement.
  struct Initializer {
    ValuePtr constant;           // Of the variable's type.
    bool is_expression = false;  // It is still to be read, and to be compiled.
  };

  static constexpr ZAMError kBadVariableName = u"変数名に不正な文字が使われています。";

  // Reads a word that a script may define; `not_a_word` is the error for any other token.
  ZAMError ReadUserName(std::u16string_view& name, RTMSourceStream& line, ZAMError not_a_word);
  // `name` inside the current scope.
  std::u16string Qualify(std::u16string_view name) const;
  // Calls `read_item` up to the end of the line. The last item may have a comma too.
  template <class ReadItem>
  static ZAMError ReadItems(RTMSourceStream& line, ZAMError no_comma, ReadItem read_item) {
    while (!line.IsEndOfStream()) {
      RETURN_IF_ERROR(read_item());
      if (!line.IsEndOfStream() && !line.AcceptChar(u",")) return no_comma;
    }
    return zamErrSuccess;
  }

  // ---- modules.cpp

  ZAMError CompileInclude(RTMSourceStream& line);
  ZAMError CompileOption(RTMSourceStream& line);
  ZAMError CompileDeclareType(RTMSourceStream& line);
  ZAMError CompileDeclareDef(RTMSourceStream& line);
  ZAMError CompileExternDef(RTMSourceStream& line);
  ZAMError CompileTypeDef(RTMSourceStream& line);
  ZAMError ReadDeclaredType(std::u16string_view name, RTMSourceStream& line);
  ZAMError ReadDeclaredTableType(std::u16string_view name, RTMSourceStream& line);
  ZAMError DeclareType(std::u16string_view name, RTMTypeDescriptor type);

  // ---- variables.cpp

  ZAMError CompileVariable(RTMSourceStream& line);
  ZAMError CompileVariableItem(const RTMTypeDescriptor& type, bool is_static,
                               RTMSourceStream& line);
  ZAMError ReadInitializer(Initializer& initializer, const RTMTypeDescriptor& type,
                           RTMSourceStream& line);
  ZAMError FitInitialValue(Initializer& initializer, const RTMTypeDescriptor& type, ValuePtr value);
  // `storage` is that of the globals or of the data.
  ZAMError DefineImageVariable(RTMStorage storage, std::u16string_view name,
                               const RTMTypeDescriptor& type, ValuePtr initial_value);
  void AddImageVariable(RTMStorage storage, std::u16string_view name, ValuePtr prototype);
  ZAMError DefineMember(std::u16string_view name, const RTMTypeDescriptor& type,
                        ValuePtr initial_value);
  ZAMError DefineLocal(std::u16string_view name, const RTMTypeDescriptor& type,
                       RTMObject* initial_value);
  ZAMError InitializeLocal(const RTMTypeDescriptor& type, const Initializer& initializer,
                           RTMSourceStream& line);
  // The class whose default constructor a new variable of this type needs, or null.
  RTMClassInfo* FindConstructedClass(const RTMTypeDescriptor& type) const;

  // ---- constants.cpp

  ZAMError CompileConstant(RTMSourceStream& line);
  ZAMError CompileConstantItem(RTMSourceStream& line);
  ZAMError AddDataElement(std::u16string_view name, ValuePtr value);
  ZAMError CompileData(RTMSourceStream& line);
  ZAMError OpenDataTable(std::u16string_view name, ValuePtr element_prototype);
  ZAMError CompileEndData();

  // ---- types.cpp

  ZAMError CompileEnumerator(RTMSourceStream& line);
  ZAMError ReadUnderlyingType(RTMClassInfo*& base, RTMSourceStream& line);
  ZAMError ReadEnumeratorValue(ValuePtr& value, EBlock& block, RTMSourceStream& line);
  ZAMError CompileEndEnum();
  ZAMError CompileStructure(RTMSourceStream& line);
  ZAMError CompileClass(RTMSourceStream& line);
  ZAMError ReadBaseAccess(uint32_t& access, RTMSourceStream& line);
  RTMClassInfo& FindOrAddClass(std::u16string_view full_name);
  ZAMError BeginType(RTMClassInfo*& class_info, std::u16string_view name, uint32_t flags,
                     ZAMError redefined);
  ZAMError OpenTypeBlock(RTMBlockState state, RTMClassInfo& class_info,
                         std::span<const RTMBaseClass> bases);
  ZAMError CompileEndStruct();
  ZAMError CompileEndClass();
  void CloseTypeBlock();
  ZAMError CompileAccess(std::u16string_view keyword, uint32_t access);

  // ---- functions.cpp

  ZAMError CompilePrototype(RTMSourceStream& line);
  ZAMError PrepareMemberPrototype(RTMPrototypeInfo& prototype, const EBlock& class_block);
  ZAMError CompileFunction(RTMSourceStream& line);
  ZAMError DeclareInlineFunction(RTMPrototypeInfo& prototype, const EBlock& class_block);
  ZAMError FindMemberDeclaration(const RTMPrototypeInfo*& declaration, RTMClassInfo& owner,
                                 const RTMPrototypeInfo& written);
  ZAMError FindGlobalDeclaration(const RTMPrototypeInfo*& declaration,
                                 const RTMPrototypeInfo& written);
  ZAMError OpenFunction(const RTMPrototypeInfo& declaration, const RTMPrototypeInfo& written,
                        RTMClassInfo* owner);
  ZAMError EmitImplicitConstruction(RTMClassInfo& owner, const RTMTypeDescriptor& this_type);
  ZAMError CompileEndFunc();
  ZAMError ResolveLabels(const EBlock& function);
  ZAMError EmitImplicitReturn(const RTMTypeDescriptor& return_type);

  Compilation& state_;
  int include_depth_ = 0;
};

}  // namespace pimora
