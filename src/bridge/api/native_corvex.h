#pragma once

#include "bridge/api/native_types.h"
#include "events/event_error.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

namespace rododez::bridge {

// One function slot of the engine table: empty until the engine binds it, never changed after.
template <typename Fn>
class WriteOnceSlot {
 public:
  explicit constexpr WriteOnceSlot(std::string_view name) : name_(name) {}

  [[nodiscard]] bool isSet() const { return value_.has_value(); }

  std::expected<void, events::EventError> set(Fn value) {
    if (value_) {
      return std::unexpected(events::EventError::state("Field '" + std::string(name_) +
                                                       "' has already been initialized."));
    }
    value_ = value;
    return {};
  }

  [[nodiscard]] std::expected<Fn, events::EventError> get() const {
    if (!value_ || *value_ == nullptr) {
      return std::unexpected(events::EventError::state("Field '" + std::string(name_) +
                                                       "' has not been initialized."));
    }
    return *value_;
  }

 private:
  std::string_view name_;
  std::optional<Fn> value_;
};

// The table of functions the engine hands back while its factory runs. Built once per run, on the
// UI thread; every call goes through a slot that reports a clear error when the engine did not
// bind it.
class NativeCorvex {
 public:
  // Opens the engine library beside the executable (at first use), calls its factory with the
  // two folder texts and collects the functions it binds.
  static std::expected<std::unique_ptr<NativeCorvex>, events::EventError> create(
      const QString& storageFolder, const QString& logFolder);

  // The same with a factory that is already at hand.
  static std::expected<std::unique_ptr<NativeCorvex>, events::EventError> create(
      FactoryFn factory, const QString& storageFolder, const QString& logFolder);

  NativeCorvex(const NativeCorvex&) = delete;
  NativeCorvex& operator=(const NativeCorvex&) = delete;

  // Bound but never called by the application: the engine is driven by events.
  [[nodiscard]] std::expected<std::int32_t, events::EventError> start() const;
  [[nodiscard]] std::expected<std::int32_t, events::EventError> stop() const;
  [[nodiscard]] std::expected<std::int32_t, events::EventError> suspend() const;
  [[nodiscard]] std::expected<std::int32_t, events::EventError> resume() const;

  std::expected<void, events::EventError> sendEventSync(std::int32_t eventId, std::int32_t length,
                                                        std::uint8_t* block, std::intptr_t offset,
                                                        std::int64_t replyPort) const;
  std::expected<void, events::EventError> sendEventAsync(std::int32_t eventId, std::int32_t length,
                                                         std::uint8_t* block,
                                                         std::intptr_t offset) const;
  [[nodiscard]] void* sendEventAsyncNativePointer() const;
  [[nodiscard]] void* sendEventSyncNativePointer() const;

  std::expected<void, events::EventError> log(std::int32_t severity, const char* tag,
                                              const char* message) const;
  [[nodiscard]] std::expected<std::int32_t, events::EventError> getLogSeverity() const;
  std::expected<void, events::EventError> setLogSeverity(std::int32_t severity) const;

  [[nodiscard]] bool hasInitMessagingApi() const { return initMessagingApi_.isSet(); }

  static constexpr std::string_view kAnotherInitInProgress =
      "Another corvex native API is being initialized at the moment";
  static constexpr std::string_view kInitFailedPrefix =
      "Cannot initialize corvex native API, error code: ";
  static constexpr std::string_view kUnhandledBindingPrefix =
      "Received unhandled Corvex binding init ";

 private:
  NativeCorvex() = default;

  // The binding callback the engine calls once per function, inside the factory call. Whatever
  // goes wrong inside is reported, never thrown back into the engine.
  static void _attachNativeCallback(std::int32_t bindingId, std::int32_t, void* function,
                                    std::intptr_t) noexcept;
  std::expected<void, events::EventError> attach(std::int32_t bindingId, void* function);

  friend class CorvexBridge;

  WriteOnceSlot<IntVoidFn> start_{"start"};
  WriteOnceSlot<IntVoidFn> stop_{"stop"};
  WriteOnceSlot<IntVoidFn> suspend_{"suspend"};
  WriteOnceSlot<IntVoidFn> resume_{"resume"};
  WriteOnceSlot<SendEventSyncFn> sendEventSync_{"sendEventSync"};
  WriteOnceSlot<SendEventAsyncFn> sendEventAsync_{"sendEventAsync"};
  WriteOnceSlot<void*> sendEventAsyncNativePointer_{"sendEventAsyncNativePointer"};
  WriteOnceSlot<void*> sendEventSyncNativePointer_{"sendEventSyncNativePointer"};
  WriteOnceSlot<LogFn> log_{"log"};
  WriteOnceSlot<IntVoidFn> getLogSeverity_{"getLogSeverity"};
  WriteOnceSlot<SetLogSeverityFn> setLogSeverity_{"setLogSeverity"};
  WriteOnceSlot<InitMessagingApiFn> initMessagingApi_{"initMessagingApi"};
};

// The engine factory and the binding callback, each made at first use.
class CorvexBridge {
 public:
  static std::expected<FactoryFn, events::EventError> initCorvexWindows();
  static BindingCallback bindingCallback();
};

}  // namespace rododez::bridge
