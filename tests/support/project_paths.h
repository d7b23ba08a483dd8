// Where the tests find the checkout and what was built from it.
#pragma once

#include <string>

namespace pimora::test {

std::string SourceDirectory();
std::string BinaryDirectory();

}  // namespace pimora::test
