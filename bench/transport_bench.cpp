// Figures for the event transport, each beside the floor it is measured against in the same run:
// round trips through the stand-in engine on both paths beside a bare thread hop of the engine's
// shape; decoding a login result beside flatc's own verify, read and copy into a plain struct;
// resident memory before and after 10 000 round trips.

#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMetaObject>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/api/object_converter/native_result.h"
#include "bridge/api/object_converter/qv_event.h"
#include "bridge/domain/corvex_api.h"
#include "bridge_events_objects.h"
#include "core_login_generated.h"
#include "core_login_objects.h"
#include "platform/task_allocator.h"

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

// The floor under a round trip: a request handed through a condition-variable queue to a worker
// thread, which answers through a queued call into this thread's event loop, as the engine's
// port does. The request and reply carry the same 64 bytes the echo does.
class ThreadHop {
 public:
  ThreadHop() : worker_([this] { serve(); }) {}
  ~ThreadHop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
  }
  ThreadHop(const ThreadHop&) = delete;
  ThreadHop& operator=(const ThreadHop&) = delete;

  std::vector<std::uint8_t> roundTrip(const std::vector<std::uint8_t>& request) {
    std::vector<std::uint8_t> reply;
    QEventLoop loop;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(Job{request, [&reply, &loop](std::vector<std::uint8_t> answer) {
                             reply = std::move(answer);
                             loop.quit();
                           }});
    }
    wake_.notify_one();
    loop.exec();
    return reply;
  }

 private:
  struct Job {
    std::vector<std::uint8_t> payload;
    std::function<void(std::vector<std::uint8_t>)> answer;
  };

  void serve() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [answer = std::move(job.answer), payload = std::move(job.payload)]() mutable {
            answer(std::move(payload));
          },
          Qt::QueuedConnection);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

void BM_ThreadHopAnchor(benchmark::State& state) {
  ThreadHop hop;
  const std::vector<std::uint8_t> request(64, 0x5a);
  for (auto _ : state) {
    auto reply = hop.roundTrip(request);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_ThreadHopAnchor)->UseRealTime();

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

// The login result both decoders read: a locked user with its retry counters.
const std::vector<std::uint8_t>& loginResultBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    rododez::events::LoginResultEventT login;
    login.status = static_cast<rododez::schema::StatusType>(27);
    login.text = "Temporarily locked";
    login.user = rododez::events::UserIdentifierT{};
    login.user->userId = "user-0001";
    login.user->tenantId = "tenant-01";
    login.retryCounter = 2;
    login.retryDelay = 30;
    std::vector<std::uint8_t> packed;
    auto done = rododez::bridge::QVEvent::toReleasedFlatBuffer(
        login,
        [&packed](std::uint8_t* block, std::size_t offset,
                  std::size_t length) -> std::expected<void, rododez::events::EventError> {
          packed.assign(block + offset, block + offset + length);
          rdzTaskMemFree(block);
          return {};
        });
    if (!done) packed.clear();
    return packed;
  }();
  return bytes;
}

void BM_DecodeLoginResult(benchmark::State& state) {
  const auto& bytes = loginResultBytes();
  if (bytes.empty()) {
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

// The floor under decoding: flatc's generated verifier and readers, copying every field of the
// same login result into a plain struct.
struct PlainLoginResult {
  int status = 0;
  std::string text;
  bool hasUser = false;
  std::string tenantId;
  std::string userId;
  int retryCounter = 0;
  int retryDelay = 0;
  unsigned tailValue = 0;
  bool tailFlag = false;
  long long tailLong = 0;
  std::string tailText;
};

std::string copied(const flatbuffers::String* text) {
  return text != nullptr ? std::string(text->data(), text->size()) : std::string();
}

void BM_DecodeLoginResultAnchor(benchmark::State& state) {
  const auto& bytes = loginResultBytes();
  if (bytes.empty()) {
    state.SkipWithError("cannot pack the login result");
    return;
  }
  for (auto _ : state) {
    flatbuffers::Verifier verifier(bytes.data(), bytes.size());
    if (!verifier.VerifyBuffer<rododez::schema::LoginResultEvent>(nullptr)) {
      state.SkipWithError("the login result does not verify");
      return;
    }
    const auto* event = flatbuffers::GetRoot<rododez::schema::LoginResultEvent>(bytes.data());
    auto plain = std::make_unique<PlainLoginResult>();
    plain->status = static_cast<int>(event->status());
    plain->text = copied(event->text());
    if (const auto* user = event->user()) {
      plain->hasUser = true;
      plain->tenantId = copied(user->tenantId());
      plain->userId = copied(user->userId());
    }
    plain->retryCounter = event->retryCounter();
    plain->retryDelay = event->retryDelay();
    plain->tailValue = event->tailValue();
    plain->tailFlag = event->tailFlag();
    plain->tailLong = event->tailLong();
    plain->tailText = copied(event->tailText());
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_DecodeLoginResultAnchor);

// Resident memory, read after handing the allocator's free pages back to the system: the figure
// is about the data the program keeps, not what the allocator caches for the next allocation.
long residentKilobytes() {
  ::malloc_trim(0);
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The bytes the allocator has handed out and not yet got back, over all its arenas.
long heapKilobytes() { return static_cast<long>(::mallinfo2().uordblks / 1024); }

// Resident memory across 10 000 asynchronous round trips, after a warm-up of 1 000: the counters
// give the memory before and the growth (both in KB), and the growth of the allocated heap alone,
// which page rounding and the allocator's caching do not blur.
void BM_RoundTripMemory(benchmark::State& state) {
  const auto echo = echoEvent();
  const rododez::bridge::AsyncEventInfo info{{10011}};
  auto trip = [&] {
    auto reply = QCoro::waitFor(api()->wrapper().sendQvEventAsync(echo, info));
    if (!reply) state.SkipWithError(reply.error().describe().c_str());
    return reply.has_value();
  };
  long before = 0;
  long after = 0;
  long heapBefore = 0;
  long heapAfter = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      if (!trip()) return;
    }
    before = residentKilobytes();
    heapBefore = heapKilobytes();
    for (int i = 0; i < 10000; ++i) {
      if (!trip()) return;
    }
    after = residentKilobytes();
    heapAfter = heapKilobytes();
  }
  state.counters["rss_kB"] = static_cast<double>(before);
  state.counters["growth_kB"] = static_cast<double>(after - before);
  state.counters["heap_growth_kB"] = static_cast<double>(heapAfter - heapBefore);
}
BENCHMARK(BM_RoundTripMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // As in the program: its categorised debug lines are switched off.
  QLoggingCategory::setFilterRules(QStringLiteral("rododez.*.debug=false"));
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
