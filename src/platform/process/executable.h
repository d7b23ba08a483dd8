// The running program: what was packed into its file, and how it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pimora::platform {

// The bytes of the section of that name, as `objcopy --add-section` attaches them.
std::optional<std::vector<uint8_t>> ReadExecutableResource(std::string_view name);

// Call first. Makes a closed pipe or a file size limit fail the write instead of ending the
// process, and gives the arguments after the program's name.
std::vector<std::u16string> StartProcess(int argument_count, char** arguments);

}  // namespace pimora::platform
