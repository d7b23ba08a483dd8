/*
 * Gives the two folders that are compiled in as macros.
 */
#include "support/project_paths.h"

namespace pimora::test {

std::string SourceDirectory() { return SOURCE_DIR; }
std::string BinaryDirectory() { return BINARY_DIR; }

}  // namespace pimora::test
