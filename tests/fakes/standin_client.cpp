#include "fakes/standin_client.h"

#include "bridge/api/loader.h"
#include "platform/task_allocator.h"

#include <QJsonDocument>

#include <stdexcept>

namespace rododez::testing {

namespace {

std::function<QJsonObject(const QJsonObject&)>& route() {
  static std::function<QJsonObject(const QJsonObject&)> chosen;
  return chosen;
}

}  // namespace

void routeStandinControl(std::function<QJsonObject(const QJsonObject&)> chosen) {
  route() = std::move(chosen);
}

QJsonObject standinControl(const QJsonObject& command) {
  if (route()) return route()(command);
  using Control = char* (*)(const char*);
  // Looked up once, on the first unrouted command; if the lookup throws, the next call tries
  // again.
  static Control control = [] {
    const auto path = bridge::DynamicLibConstants::enginePath();
    if (!path) throw std::runtime_error(path.error().describe());
    auto library = platform::NativeLibrary::open(*path);
    if (!library) throw std::runtime_error(library.error());
    auto symbol = library->symbol("corvex_standin_control");
    if (!symbol) throw std::runtime_error(symbol.error());
    return reinterpret_cast<Control>(*symbol);
  }();
  const QByteArray request = QJsonDocument(command).toJson(QJsonDocument::Compact);
  char* reply = control(request.constData());
  const QJsonObject answer = QJsonDocument::fromJson(QByteArray(reply)).object();
  // The reply is released only after its text has been copied and parsed.
  rdzTaskMemFree(reply);
  return answer;
}

}  // namespace rododez::testing
