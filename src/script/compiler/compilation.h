// What the parts of the compiler share, and the way from one part to another.
//
//   source/          options, keywords, tokens and logical lines
//   names/           the open blocks with their locals, all other names, and the type parser
//   preprocessor/    macros, directives and the constant evaluator
//   declarations/    variables, constants, types and functions
//   expressions/     operators, calls and conversions
//   statements/      control flow
//
// The parts call each other in circles (a type holds a constant, which calls a macro, which
// compiles a statement), so each keeps a reference to this object instead of to the others.
//
// Functions are emitted straight into the *target* image. Statements outside functions go into the
// *unit* image, as the body of its initialiser, and are linked into the target at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "script/compiler/names/block_stack.h"
#include "script/compiler/source/options.h"
#include "script/compiler/source/tokens.h"
#include "script/vm/image/execution_image.h"

namespace pimora {

class ConstantExpressionEvaluator;
class DeclarationCompiler;
class ExpressionCompiler;
class Preprocessor;
class RTMCompiler;
class StatementCompiler;
class SymbolTable;
class TypeParser;

template <class... Texts>
std::u16string JoinTexts(const Texts&... texts) {
  std::u16string joined;
  (joined.append(std::u16string_view(texts)), ...);
  return joined;
}

struct SourcePosition {
  std::u16string file_name;
  int line_number = 0;
};

class Compilation {
 public:
  explicit Compilation(RTMCompiler& driver);
  ~Compilation();

  // Forgets what does not outlive a unit, and starts the unit's initialiser.
  void BeginUnit(RTMExecutionImage& target, std::u16string_view file_name);

  // ---- The parts

  RTMCompiler& Driver() { return driver_; }
  CompilerOptions& Options() { return options_; }
  BlockStack& Blocks() { return blocks_; }
  SymbolTable& Symbols() { return *symbols_; }
  TypeParser& Types() { return *types_; }
  Preprocessor& Macros() { return *preprocessor_; }
  ConstantExpressionEvaluator& Evaluator() { return *evaluator_; }
  DeclarationCompiler& Declarations() { return *declarations_; }
  ExpressionCompiler& Expressions() { return *expressions_; }
  StatementCompiler& Statements() { return *statements_; }

  // The context for operations on constants. It has no image, so it runs no script code.
  RTMValueContext& Context() { return *context_; }

  // ---- The images

  // Before the first unit this is an empty image.
  RTMExecutionImage& Target() { return *target_; }
  RTMExecutionImage& Unit() { return unit_; }
  // Where code is emitted now.
  RTMExecutionImage& Code() {
    if (scratch_) return *scratch_;
    return blocks_.Function() ? *target_ : unit_;
  }

  // While one of these lives, code goes into an image that is thrown away.
  class ScratchCode {
   public:
    explicit ScratchCode(Compilation& state)
        : state_(state), outer_(std::exchange(state.scratch_, &image_)) {}
    ScratchCode(const ScratchCode&) = delete;
    ScratchCode& operator=(const ScratchCode&) = delete;
    ~ScratchCode() { state_.scratch_ = outer_; }

   private:
    Compilation& state_;
    RTMExecutionImage image_;
    RTMExecutionImage* outer_;
  };

  bool IsEmittingScratchCode() const { return scratch_ != nullptr; }

  // ---- Messages

  SourcePosition& Position() { return position_; }

  // An error made of several texts. It stays valid until the next one, and may be part of that.
  template <class... Texts>
  ZAMError Fail(const Texts&... texts) {
    message_ = JoinTexts(texts...);
    return message_.c_str();
  }

  // An error at the current line, for a statement that goes on after it. The sink's answer says
  // whether the compilation is to stop.
  ZAMError ReportError(std::u16string_view message);
  // Both give the sink's answer, which as a rule becomes the statement's error.
  ZAMError Warn(std::u16string_view message);
  ZAMError WarnWithoutPosition(std::u16string_view message);
  // Warns if `token` is "=" where ":=" is meant, unless an option turns that off.
  ZAMError WarnAboutEqualSign(std::u16string_view token, std::u16string_view message);

  // One level of anything through which a source can make the compiler recurse.
  //
  //   const Compilation::Nesting nesting(state_);
  //   RETURN_IF_ERROR(nesting.Check());
  class Nesting {
   public:
    static constexpr ZAMError kTooDeep = u"構文の入れ子が深すぎます。";

    explicit Nesting(const Compilation&) { ++depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --depth_; }

    ZAMError Check() const { return depth_ > kLimit ? kTooDeep : zamErrSuccess; }

   private:
    static constexpr int kLimit = 1000;
    // Per thread, since String.Calculate starts one compiler inside another.
    static inline thread_local int depth_ = 0;
  };

 private:
  RTMCompiler& driver_;
  CompilerOptions options_;
  SourcePosition position_;
  std::u16string message_;

  RTMExecutionImage unit_;
  RTMExecutionImage* target_ = &unit_;
  RTMExecutionImage* scratch_ = nullptr;

  std::unique_ptr<RTMValueContext> context_;
  BlockStack blocks_;
  std::unique_ptr<SymbolTable> symbols_;
  std::unique_ptr<TypeParser> types_;
  std::unique_ptr<Preprocessor> preprocessor_;
  std::unique_ptr<ConstantExpressionEvaluator> evaluator_;
  std::unique_ptr<DeclarationCompiler> declarations_;
  std::unique_ptr<ExpressionCompiler> expressions_;
  std::unique_ptr<StatementCompiler> statements_;
};

}  // namespace pimora
