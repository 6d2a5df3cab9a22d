#include "bridge/domain/corvex_api.h"

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace rododez::bridge {
namespace {
// The per-event debug line has a category of its own so that a program that drops debug lines
// can switch it off, and the line is then not even formatted.
Q_LOGGING_CATEGORY(eventDebug, "rododez.bridge.events")
}  // namespace

void MasterEventListener::addListener(EventListener* listener) {
  if (listener != nullptr && std::ranges::find(listeners_, listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void MasterEventListener::removeListener(EventListener* listener) {
  const auto found = std::ranges::find(listeners_, listener);
  if (found == listeners_.end()) return;
  if (dispatching_ > 0) {
    *found = nullptr;
  } else {
    listeners_.erase(found);
  }
}

void MasterEventListener::dropRemovedListeners() {
  if (dispatching_ == 0) std::erase(listeners_, nullptr);
}

void MasterEventListener::onReceive(const std::shared_ptr<const events::EventT>& event) {
  qCDebug(eventDebug) << "Received event from CX to CX API:"
                      << std::string(event->typeName()).c_str();
  notifyObservers(event);
}

void MasterEventListener::notifyObservers(const std::shared_ptr<const events::EventT>& event) {
  // Listeners may add or remove listeners while they handle the event: only the ones present when
  // the dispatch began are walked, by index, and a removed one reads as null.
  const std::size_t count = listeners_.size();
  ++dispatching_;
  for (std::size_t index = 0; index < count; ++index) {
    EventListener* listener = listeners_[index];
    if (listener == nullptr) continue;
    try {
      if (listener->isSubscribed(*event)) listener->onEventReceived(event);
    } catch (const std::exception& error) {
      // A warning, not a debug line: the program drops debug lines, and a listener that fails
      // leaves a screen or a state machine without the event it waited for.
      qWarning() << "Event listener failed on" << std::string(event->typeName()).c_str() << ":"
                 << error.what();
    } catch (...) {
      qWarning() << "Event listener failed on" << std::string(event->typeName()).c_str();
    }
  }
  --dispatching_;
  dropRemovedListeners();
  logEventReceived(*event);
}

void MasterEventListener::logEventReceived(const events::EventT& event) {
  printLog(CorvexApi::kTypeName, "event received in corvex " + event.describe());
}

void CorvexApi::logEventReceived(const events::EventT& event) {
  // The same line, written in place: it goes with every event. "Instance of '...'" is the
  // event's text form (`describe`).
  static const std::string tag = "UI." + std::string(kTypeName);
  wrapper_->logPieces(kLogSeverity, {tag},
                      {"event received in corvex Instance of '", event.typeName(), "'"});
}

QCoro::Task<CorvexApi::CreateResult> CorvexApi::create(std::optional<QString> localStorageDir,
                                                       std::optional<QString> logsStorageDir) {
  const QString storageFolder = getLocalStorageDirectory(localStorageDir);
  const QString logFolder = getLogsStorageDirectory(logsStorageDir);
  auto initialising = CxWrapperApi::init(storageFolder, logFolder);
  auto wrapper = co_await initialising;
  if (!wrapper) co_return std::unexpected(wrapper.error());
  auto level = (*wrapper)->setLogLevel(schema::LogSeverity::k1);
  if (!level) co_return std::unexpected(level.error());
  (*wrapper)->log(kLogSeverity, kTypeName, "Initialized the Wrapper");
  std::unique_ptr<CorvexApi> api(new CorvexApi(std::move(*wrapper)));
  api->initEventReceiver();
  co_return std::move(api);
}

QString CorvexApi::getLocalStorageDirectory(const std::optional<QString>& name) {
  if (!name) return {};
  return QStringLiteral("%AppData%\\") + *name;
}

QString CorvexApi::getLogsStorageDirectory(const std::optional<QString>& name) {
  if (!name) return {};
  return QStringLiteral("%Temp%\\") + *name;
}

CorvexApi::CorvexApi(std::unique_ptr<CxWrapperApiImplByPort> wrapper)
    : wrapper_(std::move(wrapper)) {}

CorvexApi::~CorvexApi() {
  wrapper_->setReceiver(nullptr);
  // The callers still waiting finish now, while everything they may touch is still here.
  wrapper_->close();
}

void CorvexApi::initEventReceiver() { wrapper_->setReceiver(this); }

void CorvexApi::printLog(std::string_view tag, std::string_view message) {
  wrapper_->logPieces(kLogSeverity, {"UI.", tag}, {message});
}

}  // namespace rododez::bridge
