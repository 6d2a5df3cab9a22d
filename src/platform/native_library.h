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

// The folder of the running executable, where the program's own libraries lie. Found from the
// kernel's link to the running file, or else from the absolute file name the program was started
// under; never from the working directory, where anyone may have put a library of the same name.
// When neither can be read, the error says so and nothing should be loaded.
std::expected<std::filesystem::path, std::string> executableDirectory();

// `executableDirectory` from a given link to the running file and the file name the program was
// started under (null when unknown).
std::expected<std::filesystem::path, std::string> executableDirectoryFrom(
    const std::filesystem::path& selfLink, const char* startedAs);

}  // namespace rododez::platform
