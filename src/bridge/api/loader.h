#pragma once

#include "events/event_error.h"
#include "platform/native_library.h"

#include <expected>
#include <filesystem>

namespace rododez::bridge {

// Looks up the engine's one export. It takes no symbol name: the engine offers nothing else.
class Loader {
 public:
  static constexpr const char* kFactorySymbol = "iqv_corvex_native_factory_create";

  static std::expected<void*, events::EventError> dlsym(const platform::NativeLibrary& library);
};

// The opened engine library.
class LoaderHandle {
 public:
  static std::expected<LoaderHandle, events::EventError> open(const std::filesystem::path& path);

  // The factory symbol, as the requested native function type.
  template <typename Fn>
  [[nodiscard]] std::expected<Fn, events::EventError> lookup() const {
    auto address = Loader::dlsym(cLibrary);
    if (!address) return std::unexpected(address.error());
    return reinterpret_cast<Fn>(*address);
  }

  platform::NativeLibrary cLibrary;
};

// Process-wide handle of the engine library, opened at first use from the executable's folder and
// kept open for the rest of the process.
class DynamicLibConstants {
 public:
  static std::expected<const LoaderHandle*, events::EventError> nativeInteropLib();

  // Where the engine library is expected: beside the executable. An error when the executable's
  // folder cannot be found.
  static std::expected<std::filesystem::path, events::EventError> enginePath();

 private:
  static std::expected<LoaderHandle, events::EventError> _getLoader();
};

}  // namespace rododez::bridge
