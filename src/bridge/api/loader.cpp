/*
 * Turns the engine library on disk into a callable factory address. The path is built from the
 * executable's folder, the library is opened there, and its one symbol is looked up when a caller
 * asks for it. A failure at each step comes back as an argument error that carries the platform's
 * own text.
 */
#include "bridge/api/loader.h"

#include <memory>

namespace rododez::bridge {

// The address is untyped; LoaderHandle::lookup casts it, so the Fn chosen there must match the
// engine's real signature, which nothing here can check.
std::expected<void*, events::EventError> Loader::dlsym(const platform::NativeLibrary& library) {
  auto address = library.symbol(kFactorySymbol);
  if (!address) {
    return std::unexpected(events::EventError::argument(
        "Failed to lookup symbol '" + std::string(kFactorySymbol) + "': " + address.error()));
  }
  return *address;
}

std::expected<LoaderHandle, events::EventError> LoaderHandle::open(
    const std::filesystem::path& path) {
  auto library = platform::NativeLibrary::open(path);
  if (!library) {
    return std::unexpected(events::EventError::argument("Failed to load dynamic library '" +
                                                        path.string() + "': " + library.error()));
  }
  return LoaderHandle{std::move(*library)};
}

std::expected<std::filesystem::path, events::EventError> DynamicLibConstants::enginePath() {
  auto folder = platform::executableDirectory();
  if (!folder) {
    return std::unexpected(events::EventError::argument("Failed to load dynamic library '" +
                                                        std::string(RODODEZ_ENGINE_LIBRARY_NAME) +
                                                        "': " + folder.error()));
  }
  // Only builds the path; a missing file shows up later, when LoaderHandle::open tries to load it.
  return *folder / RODODEZ_ENGINE_LIBRARY_NAME;
}

std::expected<LoaderHandle, events::EventError> DynamicLibConstants::_getLoader() {
  auto path = enginePath();
  if (!path) return std::unexpected(path.error());
  return LoaderHandle::open(*path);
}

std::expected<const LoaderHandle*, events::EventError> DynamicLibConstants::nativeInteropLib() {
  // Kept only once opened: a failed attempt is reported to its caller and not remembered.
  static std::unique_ptr<LoaderHandle> handle;
  if (!handle) {
    auto opened = _getLoader();
    if (!opened) return std::unexpected(opened.error());
    handle = std::make_unique<LoaderHandle>(std::move(*opened));
  }
  // The static keeps ownership, so callers must not delete this pointer.
  return handle.get();
}

}  // namespace rododez::bridge
