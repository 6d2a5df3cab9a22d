#include "platform/native_ports.h"

#include "platform/unhandled_error.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace rododez::platform {
namespace {

struct PortState {
  std::shared_ptr<const ReceivePort::Handler> handler;
  std::deque<PortMessage> queue;
  bool deliveryScheduled = false;
};

class PortTable {
 public:
  static PortTable& instance() {
    static PortTable table;
    return table;
  }

  std::int64_t open(ReceivePort::Handler handler) {
    std::scoped_lock lock(mutex_);
    ensureDispatcher();
    const std::int64_t number = nextNumber_++;
    auto state = std::make_shared<PortState>();
    state->handler = std::make_shared<const ReceivePort::Handler>(std::move(handler));
    ports_.emplace(number, std::move(state));
    return number;
  }

  void close(std::int64_t number) {
    std::scoped_lock lock(mutex_);
    ports_.erase(number);
  }

  bool isOpen(std::int64_t number) {
    std::scoped_lock lock(mutex_);
    return ports_.contains(number);
  }

  bool post(std::int64_t number, PortMessage message) {
    std::scoped_lock lock(mutex_);
    const auto found = ports_.find(number);
    if (found == ports_.end()) return false;
    PortState& state = *found->second;
    state.queue.push_back(std::move(message));
    if (!state.deliveryScheduled) {
      state.deliveryScheduled = true;
      scheduleDelivery(number);
    }
    return true;
  }

 private:
  // Must be called with the mutex held.
  void ensureDispatcher() {
    if (dispatcher_ != nullptr || QCoreApplication::instance() == nullptr) return;
    // Parented to the application object, so it lives on the UI thread and goes with it. The
    // engine's threads read the pointer under the mutex, so it is cleared under the mutex too
    // (a QPointer would be cleared by Qt without it).
    dispatcher_ = new QObject(QCoreApplication::instance());
    QObject::connect(dispatcher_, &QObject::destroyed, [this] {
      std::scoped_lock lock(mutex_);
      dispatcher_ = nullptr;
    });
  }

  // Must be called with the mutex held; Qt's own queue keeps the order of these calls.
  void scheduleDelivery(std::int64_t number) {
    if (dispatcher_ == nullptr) return;
    QMetaObject::invokeMethod(
        dispatcher_, [this, number] { deliverOne(number); }, Qt::QueuedConnection);
  }

  void deliverOne(std::int64_t number) {
    std::shared_ptr<PortState> state;
    PortMessage message;
    {
      std::scoped_lock lock(mutex_);
      const auto found = ports_.find(number);
      if (found == ports_.end()) return;
      state = found->second;
      if (state->queue.empty()) {
        state->deliveryScheduled = false;
        return;
      }
      message = std::move(state->queue.front());
      state->queue.pop_front();
    }
    try {
      (*state->handler)(message);
    } catch (const std::exception& error) {
      reportUnhandledError(error.what());
    } catch (...) {
      reportUnhandledError("unknown exception in a port handler");
    }
    std::scoped_lock lock(mutex_);
    if (!ports_.contains(number)) return;
    if (state->queue.empty()) {
      state->deliveryScheduled = false;
    } else {
      // Behind whatever the handler queued, so that work finishes before the next message.
      scheduleDelivery(number);
    }
  }

  std::mutex mutex_;
  std::unordered_map<std::int64_t, std::shared_ptr<PortState>> ports_;
  std::int64_t nextNumber_ = 1;
  QObject* dispatcher_ = nullptr;  // guarded by mutex_
};

int32_t postBytesFromNative(int64_t port, const uint8_t* data, int64_t length) {
  if (length < 0 || (data == nullptr && length > 0)) return 0;
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
  return PortTable::instance().post(port, std::move(bytes)) ? 1 : 0;
}

int32_t postTextFromNative(int64_t port, const char* utf8) {
  if (utf8 == nullptr) return 0;
  return PortTable::instance().post(port, QString::fromUtf8(utf8)) ? 1 : 0;
}

const RdzHostMessaging kHostMessaging{
    .structSize = sizeof(RdzHostMessaging),
    .postBytes = &postBytesFromNative,
    .postText = &postTextFromNative,
};

}  // namespace

ReceivePort::ReceivePort(Handler handler) : number_(PortTable::instance().open(std::move(handler))) {}

ReceivePort::~ReceivePort() { close(); }

bool ReceivePort::isOpen() const { return PortTable::instance().isOpen(number_); }

void ReceivePort::close() { PortTable::instance().close(number_); }

bool postToPort(std::int64_t port, PortMessage message) {
  return PortTable::instance().post(port, std::move(message));
}

const RdzHostMessaging* hostMessagingTable() { return &kHostMessaging; }

}  // namespace rododez::platform
