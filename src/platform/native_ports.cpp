#include "platform/native_ports.h"

#include "platform/unhandled_error.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace rododez::platform {

PortMessage::PortMessage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= kInlineBytes) {
    detail::InlineBytes& held = storage_.emplace<detail::InlineBytes>();
    held.size = static_cast<std::uint8_t>(bytes.size());
    if (!bytes.empty()) std::memcpy(held.data.data(), bytes.data(), bytes.size());
  } else {
    storage_.emplace<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  }
}

PortMessage::PortMessage(const QByteArray& bytes)
    : PortMessage(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size()))) {}

PortMessage::PortMessage(QString text) : storage_(std::move(text)) {}

std::span<const std::uint8_t> PortMessage::bytes() const {
  if (const auto* held = std::get_if<detail::InlineBytes>(&storage_)) {
    return {held->data.data(), held->size};
  }
  if (const auto* heap = std::get_if<std::vector<std::uint8_t>>(&storage_)) return *heap;
  return {};
}

QByteArray PortMessage::toByteArray() const {
  const auto held = bytes();
  return {reinterpret_cast<const char*>(held.data()), static_cast<qsizetype>(held.size())};
}

bool operator==(const PortMessage& a, const PortMessage& b) {
  if (a.isText() || b.isText()) return a.isText() && b.isText() && *a.text() == *b.text();
  return std::ranges::equal(a.bytes(), b.bytes());
}

namespace detail {

// First in, first out; the first two messages (a port rarely holds more at once) need no
// allocation.
class MessageQueue {
 public:
  [[nodiscard]] bool empty() const { return size_ == 0; }

  void push(PortMessage&& message) {
    if (size_ == capacity_) grow();
    cells()[(head_ + size_) % capacity_] = std::move(message);
    ++size_;
  }

  PortMessage pop() {
    PortMessage message = std::exchange(cells()[head_], PortMessage());
    head_ = (head_ + 1) % capacity_;
    --size_;
    return message;
  }

  void clear() {
    while (!empty()) (void)pop();
    heap_.reset();
    capacity_ = kInline;
    head_ = 0;
  }

 private:
  static constexpr std::size_t kInline = 2;

  PortMessage* cells() { return heap_ ? heap_.get() : inline_.data(); }

  void grow() {
    const std::size_t capacity = capacity_ * 2;
    auto bigger = std::make_unique<PortMessage[]>(capacity);
    PortMessage* old = cells();
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = std::move(old[(head_ + i) % capacity_]);
    for (auto& slot : inline_) slot = PortMessage();
    heap_ = std::move(bigger);
    capacity_ = capacity;
    head_ = 0;
  }

  std::array<PortMessage, kInline> inline_;
  std::unique_ptr<PortMessage[]> heap_;
  std::size_t capacity_ = kInline;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

struct PortState {
  PortState(ReceivePort::Handler handlerToCall, bool closesAfterOne, std::int64_t portNumber)
      : handler(std::move(handlerToCall)), oneMessage(closesAfterOne), number(portNumber) {}

  const ReceivePort::Handler handler;
  // Closed as its first message is taken for delivery.
  const bool oneMessage;
  // Changed only on the UI thread, under the table's mutex (`reopen`); so read there without it.
  std::int64_t number;
  // Guarded by the table's mutex.
  MessageQueue queue;
  // Messages posted and not yet handled. While it is above zero exactly one delivery is
  // scheduled or running, so a post schedules one only when it finds zero, and a delivery
  // schedules the next only when more are waiting once its handler has returned.
  std::atomic<std::size_t> pending{0};
  // Cleared under the table's mutex; read without it by the delivery and `isOpen`.
  std::atomic<bool> open{true};
};

}  // namespace detail

namespace {

using detail::PortState;

// One delivery of one port. It carries the port's state, so the delivery never looks the port
// up again; the port table's mutex is taken once, to take the message.
class DeliveryEvent final : public QEvent {
 public:
  DeliveryEvent(std::shared_ptr<PortState> state, std::int64_t portNumber)
      : QEvent(kind()), port(std::move(state)), number(portNumber) {}

  static QEvent::Type kind() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  std::shared_ptr<PortState> port;
  // The number the port had when the delivery was scheduled: a port opened again since takes
  // nothing from it.
  std::int64_t number;
};

class Dispatcher;

class PortTable {
 public:
  static PortTable& instance() {
    static PortTable table;
    return table;
  }

  std::shared_ptr<PortState> open(ReceivePort::Handler handler, bool oneMessage) {
    std::scoped_lock lock(mutex_);
    ensureDispatcher();
    auto state = std::make_shared<PortState>(std::move(handler), oneMessage, nextNumber_++);
    // Numbers only grow, so appending keeps the table sorted.
    ports_.emplace_back(state->number, state);
    return state;
  }

  void close(PortState& state) {
    std::scoped_lock lock(mutex_);
    closeLocked(state);
  }

  // UI thread. Returns the new number.
  std::int64_t reopen(const std::shared_ptr<PortState>& state) {
    std::scoped_lock lock(mutex_);
    closeLocked(*state);
    ensureDispatcher();
    // Nothing of the old number is waiting any more: the deliveries still scheduled for it find
    // another number and leave the count alone.
    state->pending.store(0, std::memory_order_relaxed);
    state->number = nextNumber_++;
    ports_.emplace_back(state->number, state);
    state->open.store(true, std::memory_order_release);
    return state->number;
  }

  bool post(std::int64_t number, PortMessage&& message) {
    std::shared_ptr<PortState> toSchedule;
    {
      std::scoped_lock lock(mutex_);
      const auto found = findLocked(number);
      if (found == ports_.end()) return false;
      PortState& state = *found->second;
      state.queue.push(std::move(message));
      if (state.pending.fetch_add(1, std::memory_order_acq_rel) == 0) toSchedule = found->second;
    }
    // Outside the mutex: posting wakes the UI thread, which should not find the mutex still held.
    if (toSchedule) scheduleDelivery(std::move(toSchedule), number);
    return true;
  }

  void deliver(std::shared_ptr<PortState>&& port, std::int64_t number) {
    PortState& state = *port;
    PortMessage message;
    {
      std::scoped_lock lock(mutex_);
      if (!state.open.load(std::memory_order_relaxed) || state.number != number ||
          state.queue.empty()) {
        return;
      }
      message = state.queue.pop();
      if (state.oneMessage) closeLocked(state);
    }
    try {
      state.handler(message);
    } catch (const std::exception& error) {
      reportUnhandledError(error.what());
    } catch (...) {
      reportUnhandledError("unknown exception in a port handler");
    }
    // Closed or opened again by the handler: what was waiting went with the old number.
    if (!state.open.load(std::memory_order_acquire) || state.number != number) return;
    if (state.pending.fetch_sub(1, std::memory_order_acq_rel) > 1) {
      // Behind whatever the handler queued, so that work finishes before the next message.
      scheduleDelivery(std::move(port), number);
    }
  }

  void dispatcherGone(Dispatcher* dispatcher) {
    Dispatcher* expected = dispatcher;
    dispatcher_.compare_exchange_strong(expected, nullptr);
    // A poster that read the pointer before it was cleared finishes posting to a live object;
    // what it posted is dropped with the object's other posted events.
    while (posting_.load() != 0) std::this_thread::yield();
  }

 private:
  using Entry = std::pair<std::int64_t, std::shared_ptr<PortState>>;

  // Must be called with the mutex held.
  std::vector<Entry>::iterator findLocked(std::int64_t number) {
    const auto found = std::ranges::lower_bound(ports_, number, {}, &Entry::first);
    return (found != ports_.end() && found->first == number) ? found : ports_.end();
  }

  // Must be called with the mutex held.
  void closeLocked(PortState& state) {
    if (!state.open.exchange(false)) return;
    const auto found = findLocked(state.number);
    if (found != ports_.end()) ports_.erase(found);
    state.queue.clear();
  }

  // Must be called with the mutex held.
  void ensureDispatcher();

  // Any thread. Qt's posted-event queue takes the event over.
  void scheduleDelivery(std::shared_ptr<PortState> port, std::int64_t number);

  std::mutex mutex_;
  // Sorted by number; only a few ports are open at once (the long-lived one and the requests in
  // flight).
  std::vector<Entry> ports_;
  std::int64_t nextNumber_ = 1;
  // Set under the mutex on the UI thread, read by any poster; cleared when the dispatcher goes.
  std::atomic<Dispatcher*> dispatcher_{nullptr};
  // Posters between reading `dispatcher_` and handing their event to Qt.
  std::atomic<int> posting_{0};
};

// Lives on the UI thread, as a child of the application object, and goes with it.
class Dispatcher final : public QObject {
 public:
  using QObject::QObject;
  ~Dispatcher() override { PortTable::instance().dispatcherGone(this); }
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  bool event(QEvent* event) override {
    if (event->type() != DeliveryEvent::kind()) return QObject::event(event);
    auto* delivery = static_cast<DeliveryEvent*>(event);
    PortTable::instance().deliver(std::move(delivery->port), delivery->number);
    return true;
  }
};

void PortTable::ensureDispatcher() {
  if (dispatcher_.load() != nullptr || QCoreApplication::instance() == nullptr) return;
  dispatcher_.store(new Dispatcher(QCoreApplication::instance()));
}

void PortTable::scheduleDelivery(std::shared_ptr<PortState> port, std::int64_t number) {
  // Paired with `dispatcherGone`: either this poster sees the pointer cleared, or the dispatcher
  // waits until the event is handed over.
  posting_.fetch_add(1);
  if (Dispatcher* dispatcher = dispatcher_.load()) {
    QCoreApplication::postEvent(dispatcher, new DeliveryEvent(std::move(port), number));
  }
  posting_.fetch_sub(1);
}

int32_t postBytesFromNative(int64_t port, const uint8_t* data, int64_t length) {
  if (length < 0 || (data == nullptr && length > 0)) return 0;
  try {
    PortMessage message(std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)));
    return PortTable::instance().post(port, std::move(message)) ? 1 : 0;
  } catch (...) {
    // Nothing may unwind into the engine; a message that cannot be held is not taken.
    return 0;
  }
}

int32_t postTextFromNative(int64_t port, const char* utf8) {
  if (utf8 == nullptr) return 0;
  try {
    return PortTable::instance().post(port, PortMessage(QString::fromUtf8(utf8))) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

const RdzHostMessaging kHostMessaging{
    .structSize = sizeof(RdzHostMessaging),
    .postBytes = &postBytesFromNative,
    .postText = &postTextFromNative,
};

}  // namespace

ReceivePort::ReceivePort(Handler handler, Messages messages)
    : state_(PortTable::instance().open(std::move(handler), messages == Messages::one)),
      number_(state_->number) {}

ReceivePort::~ReceivePort() { close(); }

void ReceivePort::reopen() { number_ = PortTable::instance().reopen(state_); }

bool ReceivePort::isOpen() const { return state_->open.load(std::memory_order_acquire); }

void ReceivePort::close() {
  if (state_->open.load(std::memory_order_acquire)) PortTable::instance().close(*state_);
}

bool postToPort(std::int64_t port, PortMessage message) {
  return PortTable::instance().post(port, std::move(message));
}

const RdzHostMessaging* hostMessagingTable() { return &kHostMessaging; }

}  // namespace rododez::platform
