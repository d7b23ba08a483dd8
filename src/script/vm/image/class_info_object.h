// What an image file's instance of a class becomes when it is read. The file has only the class's
// name, and the image may have no such class (it can be a host class's or a dynamic structure's),
// so the object keeps the name itself. It serves as a prototype; the machine builds the instances.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "script/object/types/structure.h"
#include "script/vm/image/execution_image.h"

namespace pimora {

class RTMExecutionImage::RTMClassInfoObject final : public RTMStructure {
  ZAM_CLASS(RTMExecutionImage::RTMClassInfoObject, RTMStructure);

  // `class_info` is null if the image does not have the class.
  RTMClassInfoObject(std::u16string_view class_name, RTMClassInfo* class_info)
      : RTMStructure(class_info), class_name_(class_name) {}

  std::u16string_view GetTypeName() const override { return class_name_; }

  ValuePtr Duplicate() override {
    return DuplicateInto(std::make_unique<RTMClassInfoObject>(class_name_, GetClassInfo()));
  }

 private:
  std::u16string class_name_;
};

}  // namespace pimora
