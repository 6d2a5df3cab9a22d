/*
 * Gets an HttpClient out of a shared library by opening it, looking up its entry point and calling
 * that; the first step to fail ends the load with its reason as text.
 */
#include "platform/http_client.h"

#include "platform/native_library.h"

namespace rododez::platform {

std::expected<HttpClient*, QString> loadHttpClient(const std::filesystem::path& library) {
  auto opened = NativeLibrary::open(library);
  if (!opened) return std::unexpected(QString::fromStdString(opened.error()));
  auto entry = opened->symbol(kNetworkEntryPoint);
  if (!entry) return std::unexpected(QString::fromStdString(entry.error()));
  using EntryPoint = HttpClient* (*)();
  // The symbol is a bare address, so the compiler cannot check this cast: the exported function
  // must have exactly this signature.
  HttpClient* client = reinterpret_cast<EntryPoint>(*entry)();
  if (client == nullptr)
    return std::unexpected(QStringLiteral("The network library gave no client"));
  return client;
}

std::expected<HttpClient*, QString> httpClient() {
  static HttpClient* loaded = nullptr;
  if (loaded != nullptr) return loaded;
  // Beside the executable, as the engine library is: never through the loader's search path.
  const auto folder = executableDirectory();
  if (!folder) return std::unexpected(QString::fromStdString(folder.error()));
  auto client = loadHttpClient(*folder / kNetworkLibraryName);
  // A failure leaves `loaded` null, so the next call loads afresh.
  if (client) loaded = *client;
  return client;
}

}  // namespace rododez::platform
