// Makes results readable in failure messages.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "base/error.h"

namespace pimora {

void PrintTo(const ZAMError& error, std::ostream* out);

}  // namespace pimora

#define EXPECT_OK(...) EXPECT_EQ((__VA_ARGS__), ::pimora::zamErrSuccess)
#define ASSERT_OK(...) ASSERT_EQ((__VA_ARGS__), ::pimora::zamErrSuccess)
