/*
 * Opens shared libraries with dlopen and finds the folder to load them from, handing failures back
 * as text in std::expected. The folder search tries the link to the running file first, then the
 * absolute start name, and ends in an error when neither works.
 */
#include "platform/native_library.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <system_error>

namespace rododez::platform {

std::expected<NativeLibrary, std::string> NativeLibrary::open(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    return std::unexpected("Refusing to load a library by relative path: " + path.string());
  }
  dlerror();
  // RTLD_NOW makes a library with an unresolved function fail here and not at a later call;
  // RTLD_LOCAL keeps its symbols from satisfying libraries loaded afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    return std::unexpected(error != nullptr ? std::string(error)
                                            : "Cannot load library " + path.string());
  }
  return NativeLibrary(handle, path);
}

std::expected<void*, std::string> NativeLibrary::symbol(const char* name) const {
  // A null address alone does not prove that the lookup failed, so dlerror decides; an older error
  // must be cleared first or it would be blamed on this symbol.
  dlerror();
  void* address = dlsym(handle_, name);
  if (const char* error = dlerror(); error != nullptr) return std::unexpected(std::string(error));
  if (address == nullptr) return std::unexpected(std::string("Symbol is null: ") + name);
  return address;
}

std::expected<std::filesystem::path, std::string> executableDirectoryFrom(
    const std::filesystem::path& selfLink, const char* startedAs) {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink(selfLink, error);
  if (!error && executable.is_absolute()) return executable.parent_path();
  // A relative name would be read against the working directory: not taken.
  if (startedAs != nullptr) {
    const std::filesystem::path named(startedAs);
    if (named.is_absolute()) {
      std::error_code canonicalError;
      // Follows symlinks: started as /usr/bin/tool linking to /opt/tool/bin/tool, the result is
      // /opt/tool/bin.
      const auto resolved = std::filesystem::canonical(named, canonicalError);
      if (!canonicalError) return resolved.parent_path();
    }
  }
  return std::unexpected("Cannot find the folder of the running program (" + selfLink.string() +
                         " cannot be read and the program was not started by an absolute path); "
                         "its libraries are loaded from that folder only");
}

std::expected<std::filesystem::path, std::string> executableDirectory() {
  const auto startedAs = getauxval(AT_EXECFN);
  return executableDirectoryFrom(
      "/proc/self/exe", startedAs != 0 ? reinterpret_cast<const char*>(startedAs) : nullptr);
}

}  // namespace rododez::platform
