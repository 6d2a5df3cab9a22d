#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace rododez::platform {

// A shared library opened by absolute path. Opening by bare name would let the loader's search
// path decide which file runs inside the process, so only absolute paths are accepted. A library
// once opened stays loaded for the rest of the process.
class NativeLibrary {
 public:
  static std::expected<NativeLibrary, std::string> open(const std::filesystem::path& path);

  // The address of an exported symbol, or the loader's error.
  [[nodiscard]] std::expected<void*, std::string> symbol(const char* name) const;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  NativeLibrary(void* handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}

  void* handle_;
  std::filesystem::path path_;
};

// The folder of the running executable.
std::filesystem::path executableDirectory();

}  // namespace rododez::platform
