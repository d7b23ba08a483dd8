// How a C++ class offers methods to scripts.
//
// A handler takes the call and then the script's arguments as typed parameters. The table checks
// the argument count and converts the arguments, so a handler starts with good values:
//
//   ZAMError RTMTimer::ScriptStart(MethodCall& call, int32_t period, std::optional<int32_t> laps) {
//     return call.Return(Start(period, laps.value_or(1)));
//   }
//
//   const MethodTable& RTMTimer::Methods() {
//     static const MethodTable table(
//         {
//             Method<&RTMTimer::ScriptStart>(u"Start", 2, 3),  // Counts include the receiver.
//             Method<&RTMTimer::ScriptStop>(u"Stop", 1),
//         },
//         {.unknown_name = u"...", .bad_index = u"..."},
//         RTMClock::Methods(), MethodOrder::kBaseFirst);  // Only with a base class.
//     return table;
//   }
//
//   const MethodTable* GetMethodTable() const override { return &Methods(); }
//
// A table that scripts call through is a static, as here: call sites remember a table by its
// address, which a table kept in an object could hand on to a later object at the same place.
//
// A handler may also be a free function `ZAMError Start(RTMTimer&, MethodCall&, ...)`, which keeps
// it out of the header. Parameters are any types that MethodCall::Read takes; an absent argument
// arrives as zero, empty, null or nullopt. A handler may take fewer parameters than the method has
// arguments and read the rest itself.
//
// Images record a method by its index, so new entries go at the end.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "script/object/method_call.h"
#include "script/object/name_table.h"

namespace pimora {

using RTMMethodHandler = ZAMError (*)(RTMObject& self, MethodCall& call);

// As a maximum: no limit.
inline constexpr size_t kAnyArgumentCount = SIZE_MAX;

// Room for the longest text that a method gives of a number.
using NumberTextRoom = std::array<char16_t, 258>;

struct MethodEntry {
  std::u16string_view name;
  size_t minimum_count;
  size_t maximum_count;  // 0: exactly the minimum.
  RTMMethodHandler handler;
  bool is_query = false;  // See Query().
  // For a Real method that gives a function of the Real alone: that function, which the
  // interpreter may call in place of the handler.
  double (*real_function)(double) = nullptr;
  // For a String method that gives a number of the text alone, or a part of the text chosen by one
  // Integer: that function, which the interpreter may call in place of the handler.
  int64_t (*text_measure)(std::u16string_view text) = nullptr;
  std::u16string_view (*text_part)(std::u16string_view text, int32_t count) = nullptr;
  // The same for a part chosen by a start and an optional count, and for the place of a pattern
  // found from a start on. An absent argument arrives as the binding gives it (nullopt or 0).
  std::u16string_view (*text_range)(std::u16string_view text, int32_t start,
                                    std::optional<int32_t> count) = nullptr;
  int64_t (*text_search)(std::u16string_view text, std::u16string_view pattern,
                         int32_t start) = nullptr;
  // For an Integer method that gives a text of the value and of up to two Integers, absent ones
  // arriving as 0: that function, which writes the text into `room` and gives a view of it.
  std::u16string_view (*integer_text)(int64_t value, int32_t first, int32_t second,
                                      NumberTextRoom& room) = nullptr;

  // `self` must be of the class whose table holds this entry.
  ZAMError Call(RTMObject& self, RTMValueContext& context, ValueList& arguments) const {
    RETURN_IF_ERROR(RTMValueContext::CheckArgumentCount(arguments, minimum_count, maximum_count));
    MethodCall call(context, arguments);
    return handler(self, call);
  }
};

// Which methods get the low indexes. By name, a class's own methods always hide its base's.
enum class MethodOrder { kBaseFirst, kOwnFirst };

class MethodTable {
 public:
  // A table with a base may leave either out, and then answers with the base's.
  struct Errors {
    ZAMError unknown_name = zamErrSuccess;
    ZAMError bad_index = zamErrSuccess;
  };

  MethodTable(std::initializer_list<MethodEntry> methods, Errors errors);
  MethodTable(std::initializer_list<MethodEntry> methods, Errors errors, const MethodTable& base,
              MethodOrder order);

  // Inherited methods included.
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // Null for an index outside the table. Entries live as long as the process, so they can be
  // cached.
  const MethodEntry* At(int32_t index) const {
    return index >= 0 && index < Count() ? &entries_[static_cast<size_t>(index)] : nullptr;
  }

  // Writes -1 when it fails.
  ZAMError Find(int32_t& index, std::u16string_view name) const;
  ZAMError Call(RTMObject& self, RTMValueContext& context, int32_t index,
                ValueList& arguments) const;

 private:
  std::vector<MethodEntry> entries_;  // By method index.
  RTMStrTagArray own_names_;
  Errors errors_;
  ZAMError beyond_end_;
  const MethodTable* base_ = nullptr;
  int32_t first_own_index_ = 0;
  int32_t first_base_index_ = 0;
};

// What one call site found by name the last time: the method's index in a table. A table lives
// as long as the process, so its address names it for good. Belongs to one thread.
struct MethodCache {
  const MethodTable* table = nullptr;
  int32_t index = 0;
  bool is_reference_method = false;  // A Reference has a method of that name of its own.
};

namespace method_binding {

// Reads arguments 1, 2, ... as `Parameters`, stopping at the first that fails, and passes them on.
template <typename... Parameters, typename Handler>
ZAMError CallWithArguments(MethodCall& call, Handler handler) {
  std::tuple<std::remove_cvref_t<Parameters>...> values{};
  return std::apply(
      [&](auto&... value) -> ZAMError {
        ZAMError error = zamErrSuccess;
        [[maybe_unused]] size_t index = 0;
        const bool all_read = ((error = call.Read(++index, value)).Succeeded() && ...);
        return all_read ? handler(std::move(value)...) : error;
      },
      values);
}

template <typename Class, typename... Parameters>
ZAMError Invoke(ZAMError (Class::*handler)(MethodCall&, Parameters...), RTMObject& self,
                MethodCall& call) {
  return CallWithArguments<Parameters...>(call, [&](auto&&... values) {
    return (static_cast<Class&>(self).*handler)(call, std::forward<decltype(values)>(values)...);
  });
}

template <typename Class, typename... Parameters>
ZAMError Invoke(ZAMError (Class::*handler)(MethodCall&, Parameters...) const, RTMObject& self,
                MethodCall& call) {
  return CallWithArguments<Parameters...>(call, [&](auto&&... values) {
    return (static_cast<Class&>(self).*handler)(call, std::forward<decltype(values)>(values)...);
  });
}

template <typename Class, typename... Parameters>
ZAMError Invoke(ZAMError (*handler)(Class&, MethodCall&, Parameters...), RTMObject& self,
                MethodCall& call) {
  return CallWithArguments<Parameters...>(call, [&](auto&&... values) {
    return handler(static_cast<Class&>(self), call, std::forward<decltype(values)>(values)...);
  });
}

}  // namespace method_binding

// One row of a table. The counts include the receiver; without a maximum the count is exact.
template <auto kHandler>
constexpr MethodEntry Method(std::u16string_view name, size_t minimum_count,
                             size_t maximum_count = 0) {
  return {name, minimum_count, maximum_count, [](RTMObject& self, MethodCall& call) {
            return method_binding::Invoke(kHandler, self, call);
          }};
}

// The same for a method that only computes a number or a text from its object and its arguments.
// The interpreter may call it on a stand-in that holds the receiver's value (one kept object for
// each kind of number), without a receiver argument, and with the stack not there.
template <auto kHandler>
constexpr MethodEntry Query(std::u16string_view name, size_t minimum_count,
                            size_t maximum_count = 0) {
  MethodEntry entry = Method<kHandler>(name, minimum_count, maximum_count);
  entry.is_query = true;
  return entry;
}

}  // namespace pimora
