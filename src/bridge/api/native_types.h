#pragma once
// Native signatures of the engine interface: the exported factory, the binding callback through
// which the engine hands back its functions, and the functions themselves.

#include <cstdint>

namespace rododez::bridge {

using BindingCallback = void (*)(std::int32_t bindingId, std::int32_t, void* function,
                                 std::intptr_t);
using FactoryFn = std::int32_t (*)(BindingCallback callback, const char16_t* storageFolder,
                                   const char16_t* logFolder);

using IntVoidFn = std::int32_t (*)();
using SendEventAsyncFn = void (*)(std::int32_t eventId, std::int32_t length, std::uint8_t* block,
                                  std::intptr_t offset);
using SendEventSyncFn = void (*)(std::int32_t eventId, std::int32_t length, std::uint8_t* block,
                                 std::intptr_t offset, std::int64_t replyPort);
using LogFn = void (*)(std::int32_t severity, const char* tag, const char* message);
using SetLogSeverityFn = void (*)(std::int32_t severity);
using InitMessagingApiFn = std::int32_t (*)(const void* hostMessagingTable);

}  // namespace rododez::bridge
