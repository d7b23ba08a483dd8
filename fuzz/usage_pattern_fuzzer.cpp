// The first line is a usage pattern; the rest is the text to match, search and replace in.

#include "base/text/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  EStreamWideString input(std::string_view(reinterpret_cast<const char*>(data), size));
  const EWideString pattern = input.GetStringUntil(u'\n');
  EStreamWideString subject(input.GetRest());

  EWideString output;
  UsageParts parts;
  if (subject.IsMatchUsage(pattern, output, &parts).Failed() && subject.GetPosition() != 0) {
    __builtin_trap();
  }
  subject.SetPosition(0);
  subject.FindUsage(pattern, UsageSearchMode::kTokens);
  subject.ReplaceUsage(output, pattern, u"%1%%%%0%").Ignore();
  return 0;
}
