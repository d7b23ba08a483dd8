// The root of the engine's classes, and identity by class name.
//
// A class answers to its own name, to the bases it lists, and to whatever its named ancestor
// answers to. The ancestor need not be the direct base, so a class can hide a base it is built on;
// that is where these casts differ from dynamic_cast.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace pimora {

class ZAMObject {
 public:
  static constexpr char kClassName[] = "ZAMObject";

  virtual ~ZAMObject() = default;

  virtual const char* GetClassName() const { return kClassName; }

  // The part of this object that answers to `name`, or null.
  virtual void* DynamicCast(std::string_view name) { return name == kClassName ? this : nullptr; }

  bool IsKindOf(std::string_view name) const {
    return const_cast<ZAMObject*>(this)->DynamicCast(name) != nullptr;
  }
  bool IsSameClass(const ZAMObject& other) const;

  // Objects live in the global heap.
  static void* operator new(size_t size);
  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void* block);

 protected:
  template <class Self, class Ancestor, class... AlsoAccepted>
  static void* CastByName(Self* self, std::string_view name) {
    if (name == Self::kClassName) return self;
    void* base = nullptr;
    ((base = name == AlsoAccepted::kClassName ? static_cast<AlsoAccepted*>(self) : base), ...);
    return base ? base : self->Ancestor::DynamicCast(name);
  }
};

// Null for a null object and for one that does not answer to T's name.
template <class T, class From>
auto* CastTo(From* object) {
  static_assert(std::is_same_v<typename T::NamedClass, T>, "T needs its own ZAM_CLASS");
  using Result = std::conditional_t<std::is_const_v<From>, const T, T>;
  auto* source = const_cast<std::remove_const_t<From>*>(object);
  return static_cast<Result*>(source ? source->DynamicCast(T::kClassName) : nullptr);
}

}  // namespace pimora

// ZAM_CLASS(Name, Ancestor, AlsoAccepted...); opens a class body and leaves it public.
#define ZAM_CLASS(Name, ...)                                                     \
 public:                                                                         \
  const char* GetClassName() const override { return kClassName; }               \
  void* DynamicCast(std::string_view class_name) override {                      \
    return ::pimora::ZAMObject::CastByName<Name, __VA_ARGS__>(this, class_name); \
  }                                                                              \
  using NamedClass = Name;                                                       \
  static constexpr char kClassName[] = #Name
