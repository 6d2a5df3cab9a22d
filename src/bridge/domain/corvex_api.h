#pragma once

#include "bridge/api/cx_wrapper_api.h"
#include "events/event_base.h"
#include "events/event_error.h"

#include <QCoroTask>
#include <QString>

#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace rododez::bridge {

// Something that wants some of the engine's events.
class EventListener {
 public:
  virtual ~EventListener() = default;
  // True when the listener wants this event.
  [[nodiscard]] virtual bool isSubscribed(const events::EventT& event) const = 0;
  // Handles an event for which isSubscribed returned true.
  virtual void onEventReceived(const std::shared_ptr<const events::EventT>& event) = 0;
};

// The listener set and its dispatch. The set does not own its listeners; each appears once, and
// they are offered an event in the order they were added.
class MasterEventListener : public EventReceiver {
 public:
  void addListener(EventListener* listener);
  void removeListener(EventListener* listener);

  // Entry point of every event: the long-lived port's, and the ones the application produces.
  void onReceive(const std::shared_ptr<const events::EventT>& event) override;

  // Offers the event to each subscribed listener, then writes the engine-log line. A listener
  // that throws is logged and skipped; the others and the waiting requests still get the event.
  // A listener added while an event is offered gets the next event, not this one; a listener
  // removed meanwhile is not offered it any more.
  void notifyObservers(const std::shared_ptr<const events::EventT>& event);

  virtual void printLog(std::string_view tag, std::string_view message) = 0;

 protected:
  // The engine-log line "event received in corvex " and the event's text form, through printLog.
  virtual void logEventReceived(const events::EventT& event);

 private:
  void dropRemovedListeners();

  // Removal while events are offered leaves a null in place, dropped once no dispatch runs, so
  // that a dispatch walks the set itself instead of a copy of it.
  std::vector<EventListener*> listeners_;
  int dispatching_ = 0;
};

// The engine API: owns the transport and dispatches the engine's events to the listeners.
class CorvexApi final : public MasterEventListener {
 public:
  using CreateResult = TaskResult<std::unique_ptr<CorvexApi>>;

  // Loads and binds the engine, announces the reply port, sets the engine's log level to 1 and
  // makes the new engine API the receiver of incoming events.
  static QCoro::Task<CreateResult> create(std::optional<QString> localStorageDir,
                                          std::optional<QString> logsStorageDir);

  // "%AppData%\<name>" and "%Temp%\<name>", left unexpanded for the engine; empty without a name.
  static QString getLocalStorageDirectory(const std::optional<QString>& name);
  static QString getLogsStorageDirectory(const std::optional<QString>& name);

  ~CorvexApi() override;
  CorvexApi(const CorvexApi&) = delete;
  CorvexApi& operator=(const CorvexApi&) = delete;

  // Sends an event on the path the asynchronous table chooses and yields its reply.
  QCoro::Task<SendResult> send(const events::EventT& event) { return wrapper_->send(event); }

  // Waits, without sending, for the next long-lived-port item with one of these reply ids.
  QCoro::Task<SendResult> awaitReply(std::vector<std::int32_t> replyIds) {
    return wrapper_->awaitAsyncReply(std::move(replyIds));
  }

  // The engine restarted (the program started it anew, or it asked for a login on its own): the
  // pending requests `which` names end as cancelled.
  void cancelPendingRequests(CxWrapperApiImpl::PendingRequests which) {
    wrapper_->cancelPendingWaits(which);
  }

  // Writes to the engine log with severity 2 and the tag "UI." followed by `tag`.
  void printLog(std::string_view tag, std::string_view message) override;

  [[nodiscard]] CxWrapperApiImplByPort& wrapper() { return *wrapper_; }

  static constexpr std::string_view kTypeName = "CorvexApi";
  static constexpr std::int32_t kLogSeverity = 2;

 protected:
  void logEventReceived(const events::EventT& event) override;

 private:
  explicit CorvexApi(std::unique_ptr<CxWrapperApiImplByPort> wrapper);
  void initEventReceiver();

  std::unique_ptr<CxWrapperApiImplByPort> wrapper_;
};

}  // namespace rododez::bridge
