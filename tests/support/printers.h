// Makes results readable in failure messages.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "base/error.h"

namespace pimora {

class EString;
class EWideString;

// GoogleTest finds these by argument-dependent lookup, so they must stay in this namespace.
void PrintTo(const ZAMError& error, std::ostream* out);
void PrintTo(const EString& text, std::ostream* out);
void PrintTo(const EWideString& text, std::ostream* out);

}  // namespace pimora

// Variadic, because commas inside a braced initializer would otherwise split the argument.
#define EXPECT_OK(...) EXPECT_EQ((__VA_ARGS__), ::pimora::zamErrSuccess)
#define ASSERT_OK(...) ASSERT_EQ((__VA_ARGS__), ::pimora::zamErrSuccess)
