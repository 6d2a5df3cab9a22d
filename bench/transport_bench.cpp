// Figures for the event transport: round trips through the stand-in engine on both paths, and
// decoding a login result in place.

#include "bridge/api/object_converter/native_result.h"
#include "bridge/api/object_converter/qv_event.h"
#include "bridge/domain/corvex_api.h"
#include "bridge_events_objects.h"
#include "core_login_objects.h"
#include "platform/task_allocator.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using rododez::bridge::CorvexApi;

std::unique_ptr<CorvexApi>& api() {
  static std::unique_ptr<CorvexApi> instance;
  return instance;
}

rododez::events::DevEchoEventT echoEvent() {
  rododez::events::DevEchoEventT echo;
  echo.echoedData = std::vector<std::uint8_t>(64, 0x5a);
  return echo;
}

void BM_SyncRoundTrip(benchmark::State& state) {
  const auto echo = echoEvent();
  for (auto _ : state) {
    auto reply = QCoro::waitFor(api()->send(echo));
    if (!reply) state.SkipWithError(reply.error().describe().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_SyncRoundTrip)->UseRealTime();

void BM_AsyncRoundTrip(benchmark::State& state) {
  const auto echo = echoEvent();
  const rododez::bridge::AsyncEventInfo info{{10011}};
  for (auto _ : state) {
    auto reply = QCoro::waitFor(api()->wrapper().sendQvEventAsync(echo, info));
    if (!reply) state.SkipWithError(reply.error().describe().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_AsyncRoundTrip)->UseRealTime();

void BM_DecodeLoginResult(benchmark::State& state) {
  rododez::events::LoginResultEventT login;
  login.status = static_cast<rododez::schema::StatusType>(27);
  login.text = "Temporarily locked";
  login.user = rododez::events::UserIdentifierT{};
  login.user->userId = "user-0001";
  login.user->tenantId = "tenant-01";
  login.retryCounter = 2;
  login.retryDelay = 30;
  std::vector<std::uint8_t> bytes;
  auto packed = rododez::bridge::QVEvent::toReleasedFlatBuffer(
      login, [&bytes](std::uint8_t* block, std::size_t offset, std::size_t length)
                 -> std::expected<void, rododez::events::EventError> {
        bytes.assign(block + offset, block + offset + length);
        rdzTaskMemFree(block);
        return {};
      });
  if (!packed) {
    state.SkipWithError("cannot pack the login result");
    return;
  }
  const auto address = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(bytes.data()));
  for (auto _ : state) {
    rododez::bridge::NativeResult result{53, static_cast<std::int64_t>(bytes.size()), address, 0};
    auto decoded = result.convertToFbGeneratedEvent();
    if (!decoded) state.SkipWithError(decoded.error().describe().c_str());
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeLoginResult);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  auto created = QCoro::waitFor(CorvexApi::create(std::nullopt, std::nullopt));
  if (!created) {
    std::fprintf(stderr, "Cannot create the engine API: %s\n", created.error().describe().c_str());
    return 1;
  }
  api() = std::move(*created);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  api().reset();
  return 0;
}
