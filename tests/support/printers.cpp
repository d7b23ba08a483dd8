/*
 * Prints errors as their code and quoted text, and the string classes as GoogleTest prints the
 * views they give. A filesystem path does the quoting.
 */
#include "support/printers.h"

#include <filesystem>

#include "base/text/narrow_string.h"
#include "base/text/wide_string.h"

namespace pimora {

void PrintTo(const ZAMError& error, std::ostream* out) {
  *out << error.Code() << ' ' << std::filesystem::path(error.Text());
}

void PrintTo(const EString& text, std::ostream* out) {
  *out << testing::PrintToString(text.view());
}

void PrintTo(const EWideString& text, std::ostream* out) {
  *out << testing::PrintToString(text.view());
}

}  // namespace pimora
