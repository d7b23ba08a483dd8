#include "support/printers.h"

#include <filesystem>

namespace pimora {

void PrintTo(const ZAMError& error, std::ostream* out) {
  *out << error.Code() << ' ' << std::filesystem::path(error.Text());
}

}  // namespace pimora
