// Calling a plain C function with script arguments.
//
//   script value        passed directly     passed as a Reference (a variable)
//   Integer             int32_t             int64_t*, written back at the Integer's width
//   Real                double              double*
//   String              char*               char*; either way CP932, and written back
//   anything else       left out, so that the later arguments move up
#include <algorithm>
#include <deque>

#include "base/text/narrow_string.h"
#include "platform/process/native_call.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

// A function may fill a String's buffer this far, whatever the String held.
constexpr size_t kMinimumTextCapacity = 4097;

class ArgumentBlock {
 public:
  void Add(RTMObject* argument) {
    RTMObject* value = FinalValue(argument);
    const bool by_reference = value != argument;
    if (auto* integer = As<RTMInteger>(value)) {
      AddInteger(*integer, by_reference);
    } else if (auto* real = As<RTMReal>(value)) {
      AddReal(*real, by_reference);
    } else if (auto* string = As<RTMString>(value)) {
      AddString(*string);
    }
  }

  std::span<platform::NativeArgument> Items() { return items_; }

  void WriteBack() {
    for (const Output& output : outputs_) {
      RTMObject* value = output.value.Referent();
      if (auto* integer = As<RTMInteger>(value)) integer->SetValue(output.cell);
      if (auto* string = As<RTMString>(value)) {
        const std::string_view buffer = output.text;
        string->SetText(EWideString(buffer.substr(0, buffer.find('\0'))));
      }
    }
  }

 private:
  struct Output {
    explicit Output(RTMObject& target) : value(&target) {}

    RTMReference value;  // The function may call back into a script that ends the value.
    int64_t cell = 0;
    std::string text;
  };

  void AddInteger(RTMInteger& integer, bool by_reference) {
    if (!by_reference) return items_.push_back(static_cast<int32_t>(integer.Value()));
    Output& output = outputs_.emplace_back(integer);
    output.cell = integer.Value();
    items_.push_back(&output.cell);
  }

  void AddReal(RTMReal& real, bool by_reference) {
    if (!by_reference) return items_.push_back(real.Value());
    items_.push_back(real.ValueAddress());
  }

  void AddString(RTMString& string) {
    Output& output = outputs_.emplace_back(string);
    output.text = EString(string.View()).view();
    output.text.resize(std::max(output.text.size() + 1, kMinimumTextCapacity));
    items_.push_back(output.text.data());
  }

  std::vector<platform::NativeArgument> items_;
  std::deque<Output> outputs_;  // The items point into these.
};

}  // namespace

ZAMError RTMContext::CallExternalAPI(void* function) {
  ArgumentBlock block;
  for (RTMObject* argument : PendingArguments()) block.Add(argument);

  const std::optional<int32_t> result = platform::InvokeExternalFunction(function, block.Items());
  if (!result) {
    AbandonReferenceLock();
    return u"外部 API 呼び出しで例外エラーが発生しました。";
  }
  block.WriteBack();
  PushObject(NewInteger(*result));
  return zamErrSuccess;
}

}  // namespace pimora
