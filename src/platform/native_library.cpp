#include "platform/native_library.h"

#include <dlfcn.h>

#include <system_error>

namespace rododez::platform {

std::expected<NativeLibrary, std::string> NativeLibrary::open(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    return std::unexpected("Refusing to load a library by relative path: " + path.string());
  }
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    return std::unexpected(error != nullptr ? std::string(error)
                                            : "Cannot load library " + path.string());
  }
  return NativeLibrary(handle, path);
}

std::expected<void*, std::string> NativeLibrary::symbol(const char* name) const {
  dlerror();
  void* address = dlsym(handle_, name);
  if (const char* error = dlerror(); error != nullptr) return std::unexpected(std::string(error));
  if (address == nullptr) return std::unexpected(std::string("Symbol is null: ") + name);
  return address;
}

std::filesystem::path executableDirectory() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return executable.parent_path();
}

}  // namespace rododez::platform
