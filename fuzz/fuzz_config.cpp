// config.asc of any bytes: the reader ends, and stays within what it was given.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.hpp"
#include "shell/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ByteFile file;
  file.OpenMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  shell::ReadSettings(file);
  return 0;
}
