// The image that the two byte-code fuzzers run their input in: the input is its code, beside a few
// names, a function, a class and a global that the code may refer to.
#pragma once

#include <span>

#include "script/vm/image/execution_image.h"

namespace pimora {

// Functions of the image hide the built-in ones that would reach outside the process. They start
// beyond the code, like the constructor: nested runs have no step limit.
inline constexpr const char16_t* kUnrunnableFunctions[] = {
    u"Sleep", u"Trace", u"AddModule", u"OpenToAddArchiveFile", u"T::T", u"T::@Move"};

inline void BuildByteCodeImage(RTMExecutionImage& image, std::span<const uint8_t> code) {
  image.EmitBytes(code.data(), code.size());
  for (const char16_t* name : {u"", u"this", u"x", u"T", u"f", u"Global", u"SetReference"}) {
    image.EmitConstString(name);
  }
  image.CommitCode();
  image.AddFunction(u"f", 0, 0).Ignore();
  for (const char16_t* name : kUnrunnableFunctions) image.AddFunction(name, ~0U, 0).Ignore();

  auto class_info = std::make_unique<RTMClassInfo>();
  class_info->SetFullName(u"C");
  class_info->BuildLayout();
  class_info->AddMemberVariable(u"x", {0, std::make_unique<RTMReference>()});
  image.AddClass(std::move(class_info));
  image.GetGlobals().prototypes.AddVariable(u"x", std::make_unique<RTMArray>());
}

}  // namespace pimora
