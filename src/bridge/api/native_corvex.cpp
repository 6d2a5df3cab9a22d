/*
 * Builds the table of engine functions and forwards calls through it. Creation resolves the
 * factory, publishes the new table in guard and calls the factory; during that call the engine
 * hands over its functions one by one through a callback, which stores each in a write-once slot.
 * The callback finds its table only through guard, so one creation can run at a time and guard
 * must be cleared on every way out. Afterwards each wrapper reads its slot and returns an error if
 * that function was never attached.
 */
#include "bridge/api/native_corvex.h"

#include "bridge/api/loader.h"
#include "events/event_id.h"
#include "platform/native_ports.h"
#include "platform/task_allocator.h"
#include "platform/unhandled_error.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace rododez::bridge {
namespace {

// The table whose factory call is running; empty when none is. Touched only on the UI thread.
NativeCorvex* guard = nullptr;

// A NUL-terminated UTF-16 copy in memory from the shared allocator; it passes to the engine with
// the call, which frees it. Null when the allocator has no memory.
char16_t* toEngineText(const QString& text) {
  // Counts UTF-16 units, not characters: "ab" gives 2 units and a block of 3, or 6 bytes with the
  // terminator, while a character outside the basic plane takes 2 units by itself.
  const auto units = static_cast<std::size_t>(text.size());
  auto* block = static_cast<char16_t*>(rdzTaskMemAlloc((units + 1) * sizeof(char16_t)));
  if (block == nullptr) return nullptr;
  // An empty text skips the copy and yields a block holding just the terminator, so null is left
  // to mean that allocation failed.
  if (units > 0) std::memcpy(block, text.utf16(), units * sizeof(char16_t));
  block[units] = u'\0';
  return block;
}

// Reports an error that arose inside a call from the engine; nothing, not even a failing
// report, may unwind into the engine's frames.
void reportFromEngineCall(std::string_view text) noexcept {
  try {
    platform::reportUnhandledError(text);
  } catch (...) {
    std::fputs("Unreportable error inside a call from the engine\n", stderr);
  }
}

// Stores one address in two slots, as a raw pointer and as a typed function. Both slots are
// checked before either is written, so a repeated binding returns the error of the occupied slot
// and leaves the pair as it was.
template <typename Fn>
std::expected<void, events::EventError> setPair(WriteOnceSlot<void*>& raw, WriteOnceSlot<Fn>& typed,
                                                void* function) {
  if (raw.isSet()) return raw.set(function);  // reports the slot that is already set
  if (typed.isSet()) return typed.set(reinterpret_cast<Fn>(function));
  (void)raw.set(function);
  return typed.set(reinterpret_cast<Fn>(function));
}

}  // namespace

std::expected<std::unique_ptr<NativeCorvex>, events::EventError> NativeCorvex::create(
    const QString& storageFolder, const QString& logFolder) {
  // Checked before the library is touched, so a nested creation fails without loading anything;
  // the overload below checks again because it can be called directly with a factory.
  if (guard != nullptr)
    return std::unexpected(events::EventError::state(std::string(kAnotherInitInProgress)));
  auto factory = CorvexBridge::initCorvexWindows();
  if (!factory) return std::unexpected(factory.error());
  return create(*factory, storageFolder, logFolder);
}

std::expected<std::unique_ptr<NativeCorvex>, events::EventError> NativeCorvex::create(
    FactoryFn factory, const QString& storageFolder, const QString& logFolder) {
  std::unique_ptr<NativeCorvex> table(new NativeCorvex());
  if (guard != nullptr) {
    return std::unexpected(events::EventError::state(std::string(kAnotherInitInProgress)));
  }
  // Must be set before the factory runs, since the bindings arrive inside that call and are stored
  // through this pointer.
  guard = table.get();
  const BindingCallback callback = CorvexBridge::bindingCallback();
  std::int32_t result = 0;
  char16_t* storageText = toEngineText(storageFolder);
  char16_t* logText = toEngineText(logFolder);
  if (storageText == nullptr || logText == nullptr) {
    // Not handed over: still ours.
    rdzTaskMemFree(storageText);
    rdzTaskMemFree(logText);
    // Without this reset every later creation would be refused as already in progress, and guard
    // would point at a table that is destroyed on return.
    guard = nullptr;
    return std::unexpected(
        events::EventError::state("Out of memory for the engine's folder texts"));
  }
  try {
    result = factory(callback, storageText, logText);
  } catch (...) {
    guard = nullptr;
    throw;
  }
  guard = nullptr;
  // Any value but 0 is a failure: the table goes away with the functions attached so far, and the
  // number is appended to the error text.
  if (result != 0) {
    return std::unexpected(
        events::EventError::state(std::string(kInitFailedPrefix) + std::to_string(result)));
  }
  return table;
}

// Entry point the engine calls for each function it offers. The id is validated first, then the
// running creation is looked up, then the function is stored; a failure in one step is reported
// and the engine simply gets control back.
void NativeCorvex::_attachNativeCallback(std::int32_t bindingId, std::int32_t, void* function,
                                         std::intptr_t) noexcept {
  // Nothing may travel back into the engine: errors are reported and the table stays as it was.
  try {
    const auto known = events::fromValue<events::EventId>(bindingId);
    if (!known) {
      reportFromEngineCall(known.error().describe());
      return;
    }
    // Reached when a binding comes outside a factory call, for example after creation has
    // finished; with no table to fill, the function is dropped.
    if (guard == nullptr) {
      reportFromEngineCall("Corvex binding " + std::to_string(bindingId) +
                           " arrived while no corvex native API is being initialized");
      return;
    }
    if (auto attached = guard->attach(bindingId, function); !attached) {
      reportFromEngineCall(attached.error().describe());
    }
  } catch (const std::exception& error) {
    reportFromEngineCall(std::string("Corvex binding ") + std::to_string(bindingId) +
                         " failed: " + error.what());
  } catch (...) {
    reportFromEngineCall("Corvex binding " + std::to_string(bindingId) + " failed");
  }
}

// Chooses the slot by id and casts the pointer to that slot's type, so each case must pair an id
// with the signature the engine uses for it. A slot that is already filled returns its error to
// the callback.
std::expected<void, events::EventError> NativeCorvex::attach(std::int32_t bindingId,
                                                             void* function) {
  using events::EventId;
  switch (static_cast<EventId>(bindingId)) {
    case EventId::kBindStart: return start_.set(reinterpret_cast<IntVoidFn>(function));
    case EventId::kBindStop: return stop_.set(reinterpret_cast<IntVoidFn>(function));
    case EventId::kBindSuspend: return suspend_.set(reinterpret_cast<IntVoidFn>(function));
    case EventId::kBindResume: return resume_.set(reinterpret_cast<IntVoidFn>(function));
    case EventId::kBindGetLogSeverity:
      return getLogSeverity_.set(reinterpret_cast<IntVoidFn>(function));
    case EventId::kBindSendEventAsync:
      return setPair(sendEventAsyncNativePointer_, sendEventAsync_, function);
    case EventId::kBindSendEventSync:
      return setPair(sendEventSyncNativePointer_, sendEventSync_, function);
    case EventId::kBindLog: return log_.set(reinterpret_cast<LogFn>(function));
    case EventId::kBindSetLogSeverity:
      return setLogSeverity_.set(reinterpret_cast<SetLogSeverityFn>(function));
    case EventId::kBindInitMessagingApi: {
      auto stored = initMessagingApi_.set(reinterpret_cast<InitMessagingApiFn>(function));
      // A repeated binding leaves here, so the engine's messaging set-up is not called a second
      // time.
      if (!stored) return stored;
      // Runs at once, while the factory call is still in progress, and gives the engine the host's
      // table for posting messages to native ports.
      if (auto init = initMessagingApi_.get()) (void)(*init)(platform::hostMessagingTable());
      return {};
    }
    // Ids that are valid event ids but have no slot land here. They are printed and count as
    // success, so an engine offering more functions than this table knows can still be created.
    default: {
      const std::string line =
          std::string(kUnhandledBindingPrefix) + std::to_string(bindingId) + "\n";
      std::fputs(line.c_str(), stdout);
      std::fflush(stdout);
      return {};
    }
  }
}

namespace {
// The outer error means the function was never attached; the number inside a success is the
// engine's own result, passed on without being interpreted.
std::expected<std::int32_t, events::EventError> callIntVoid(const WriteOnceSlot<IntVoidFn>& slot) {
  const auto fn = slot.get();
  if (!fn) return std::unexpected(fn.error());
  return (*fn)();
}
}  // namespace

std::expected<std::int32_t, events::EventError> NativeCorvex::start() const {
  return callIntVoid(start_);
}
std::expected<std::int32_t, events::EventError> NativeCorvex::stop() const {
  return callIntVoid(stop_);
}
std::expected<std::int32_t, events::EventError> NativeCorvex::suspend() const {
  return callIntVoid(suspend_);
}
std::expected<std::int32_t, events::EventError> NativeCorvex::resume() const {
  return callIntVoid(resume_);
}
std::expected<std::int32_t, events::EventError> NativeCorvex::getLogSeverity() const {
  return callIntVoid(getLogSeverity_);
}

// Success says only that the engine function was called; the outcome of the request is not part of
// this result, and replyPort tells the engine where to answer.
std::expected<void, events::EventError> NativeCorvex::sendEventSync(std::int32_t eventId,
                                                                    std::int32_t length,
                                                                    std::uint8_t* block,
                                                                    std::intptr_t offset,
                                                                    std::int64_t replyPort) const {
  const auto fn = sendEventSync_.get();
  if (!fn) return std::unexpected(fn.error());
  (*fn)(eventId, length, block, offset, replyPort);
  return {};
}

// Takes no reply port, unlike the synchronous form, so the caller has to expect the answer on the
// long-lived port announced earlier.
std::expected<void, events::EventError> NativeCorvex::sendEventAsync(std::int32_t eventId,
                                                                     std::int32_t length,
                                                                     std::uint8_t* block,
                                                                     std::intptr_t offset) const {
  const auto fn = sendEventAsync_.get();
  if (!fn) return std::unexpected(fn.error());
  (*fn)(eventId, length, block, offset);
  return {};
}

// An unattached function becomes null here instead of an error, so callers must test the pointer
// before using it.
void* NativeCorvex::sendEventAsyncNativePointer() const {
  return sendEventAsyncNativePointer_.get().value_or(nullptr);
}

void* NativeCorvex::sendEventSyncNativePointer() const {
  return sendEventSyncNativePointer_.get().value_or(nullptr);
}

std::expected<void, events::EventError> NativeCorvex::log(std::int32_t severity, const char* tag,
                                                          const char* message) const {
  const auto fn = log_.get();
  if (!fn) return std::unexpected(fn.error());
  (*fn)(severity, tag, message);
  return {};
}

std::expected<void, events::EventError> NativeCorvex::setLogSeverity(std::int32_t severity) const {
  const auto fn = setLogSeverity_.get();
  if (!fn) return std::unexpected(fn.error());
  (*fn)(severity);
  return {};
}

// Finds the factory but does not call it, despite the name. The address is cached after the first
// success and stays usable because the library is kept open; a failed lookup is not cached, so the
// next call tries again.
std::expected<FactoryFn, events::EventError> CorvexBridge::initCorvexWindows() {
  static FactoryFn factory = nullptr;
  if (factory == nullptr) {
    auto library = DynamicLibConstants::nativeInteropLib();
    if (!library) return std::unexpected(library.error());
    auto found = (*library)->lookup<FactoryFn>();
    if (!found) return std::unexpected(found.error());
    factory = *found;
  }
  return factory;
}

BindingCallback CorvexBridge::bindingCallback() { return &NativeCorvex::_attachNativeCallback; }

}  // namespace rododez::bridge
