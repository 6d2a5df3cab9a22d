/*
 * Checks that stored measurements and memory-pressure notices become events for listeners
 * registered for their ids. Measurements come from QSettings, so a test stores them before it
 * creates the API, then adds its listener and calls deliverPosted before looking at the result.
 * Memory pressure arrives during notify() itself. The settings path and the notifier are shared by
 * the whole process.
 */
#include "bridge/api/producers/low_memory_observer.h"
#include "bridge/domain/corvex_api.h"
#include "bridge/transport_fixture.h"
#include "bridge_events_objects.h"
#include "fakes/standin_client.h"
#include "platform/memory_pressure.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rododez::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

constexpr std::int32_t kMeasurementId = 10013;
constexpr std::int32_t kLowMemoryId = 276;

// Measurements read the preferences store; keep it in a folder of the test's own.
class ProducersTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    // Must come before the QSettings below is constructed, as a changed path does not affect
    // existing objects.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
    QSettings settings;
    settings.clear();
  }

  // Picks out the measurement events as (type, value) pairs in order of arrival and skips events
  // of other types.
  static std::vector<std::pair<int, int>> measurements(const RecordingListener& listener) {
    std::vector<std::pair<int, int>> values;
    for (const auto& event : listener.received) {
      const auto* measurement = dynamic_cast<const events::MeasurementResultEventT*>(event.get());
      if (measurement == nullptr) continue;
      values.emplace_back(static_cast<int>(measurement->measurementType), measurement->value);
    }
    return values;
  }

  QTemporaryDir folder_;
};

TEST_F(ProducersTest, StoredMeasurementsAboveZeroReachTheListeners) {
  {
    // The inner scope destroys this object, which writes its changes out before createApi reads
    // the store.
    QSettings settings;
    settings.setValue("init_provider_lib_load_duration", 0);
    settings.setValue("init_jni_duration", 17);
    settings.setValue("native_lib_size", 4096);
  }
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener listener({kMeasurementId});
  // Added after the API was created, yet still in time, because the events wait until
  // deliverPosted runs.
  api->addListener(&listener);
  deliverPosted();
  // The stored 0 yields no event; 17 arrives under type 1 and 4096 under type 4.
  EXPECT_THAT(measurements(listener), ElementsAre(Pair(1, 17), Pair(4, 4096)));
}

TEST_F(ProducersTest, AbsentOrNegativeMeasurementsMakeNoEvent) {
  QSettings().setValue("native_lib_size", -3);
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener listener({kMeasurementId});
  api->addListener(&listener);
  deliverPosted();
  EXPECT_TRUE(listener.received.empty());
}

TEST_F(ProducersTest, MeasurementsWithoutAReceiverGoNowhere) {
  QSettings().setValue("init_jni_duration", 5);
  // Builds the wrapper directly instead of through createApi, so no receiver is attached.
  auto wrapper = QCoro::waitFor(bridge::CxWrapperApi::init(QString(), QString()));
  ASSERT_TRUE(wrapper.has_value());
  deliverPosted();
  // No receiver: the measurement is dropped instead of reaching anyone.
  EXPECT_EQ((*wrapper)->receiver(), nullptr);
  EXPECT_TRUE(programLogLines().empty());
}

TEST_F(ProducersTest, MemoryPressureBecomesALowMemoryEventForTheListeners) {
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener listener({kLowMemoryId});
  api->addListener(&listener);
  // Leaves the log line caused by the notice as the one line to compare.
  standinControl({{"command", "clearRecords"}});

  platform::MemoryPressureNotifier::instance().notify();

  // No deliverPosted is needed in between: the event has arrived when notify() returns.
  ASSERT_EQ(listener.received.size(), 1U);
  const auto* event = dynamic_cast<const events::LowMemoryEventT*>(listener.received[0].get());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->description, std::string(bridge::LowMemoryEventProducer::kDescription));
  EXPECT_EQ(static_cast<int>(event->level), 0);
  EXPECT_THAT(programLogLines(),
              ElementsAre(LogLine{2, "UI.CorvexApi",
                                  "event received in corvex Instance of 'LowMemoryEventT'"}));
}

TEST_F(ProducersTest, MemoryPressureAfterTheEngineApiIsGoneIsHarmless) {
  // Declared outside the block so that it outlives the API, which was given its raw address.
  RecordingListener listener({kLowMemoryId});
  {
    auto api = createApi();
    ASSERT_TRUE(api);
    api->addListener(&listener);
  }
  // The API is destroyed by now, so the notifier must no longer call into it.
  platform::MemoryPressureNotifier::instance().notify();
  EXPECT_TRUE(listener.received.empty());
}

}  // namespace
}  // namespace rododez::testing
