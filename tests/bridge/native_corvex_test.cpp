#include "bridge/api/native_corvex.h"
#include "bridge/api/loader.h"
#include "fakes/standin_client.h"
#include "platform/native_ports.h"
#include "platform/task_allocator.h"
#include "platform/unhandled_error.h"

#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace rododez::bridge {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Collects what would otherwise be reported as unhandled errors of the application.
class UnhandledErrors {
 public:
  UnhandledErrors() {
    // The handler holds this object's address, so the object must stay in place while installed,
    // and it has to exist before the factory runs or the reports go to the previous handler.
    previous_ = platform::setUnhandledErrorHandler(
        [this](std::string_view text) { texts.emplace_back(text); });
  }
  // Without this the process-wide handler would keep a pointer to a destroyed object, and the next
  // report would append to a dead vector.
  ~UnhandledErrors() { platform::setUnhandledErrorHandler(previous_); }
  std::vector<std::string> texts;

 private:
  platform::UnhandledErrorHandler previous_;
};

// A small programmable engine living in the test itself: each test says what its factory does.
struct TestEngine {
  // The factory is a static function and can hold no captures, so what a test wants from it
  // travels through this static. Lambdas stored here may refer to locals of the running test and
  // must not be called after it ends; SetUp replaces them before the next one starts.
  static inline std::function<std::int32_t(BindingCallback)> behaviour;
  static inline std::u16string storageFolder;
  static inline std::u16string logFolder;
  static inline std::vector<const void*> messagingTables;
  // The total tells which function ran: 1 is logA once, 100 is logB once, 101 would be both.
  static inline int logCalls = 0;
  static inline int lifecycleCalls = 0;

  // The factory owns the two texts it receives: it copies them first and then releases them with
  // the task allocator, so the order of these lines matters. Both pointers must be non-null and
  // terminated, as the assignments read up to the NUL.
  static std::int32_t factory(BindingCallback bind, const char16_t* storage, const char16_t* log) {
    storageFolder = storage;
    logFolder = log;
    rdzTaskMemFree(const_cast<char16_t*>(storage));
    rdzTaskMemFree(const_cast<char16_t*>(log));
    return behaviour(bind);
  }
  static std::int32_t lifecycle() { return ++lifecycleCalls; }
  static void logA(std::int32_t, const char*, const char*) { logCalls += 1; }
  static void logB(std::int32_t, const char*, const char*) { logCalls += 100; }
  // The result 7 is nonzero on purpose of the check: creation is still expected to succeed, so
  // this value is not treated like the factory's own error code.
  static std::int32_t initMessaging(const void* table) {
    messagingTables.push_back(table);
    return 7;
  }
  // Leaves a factory that binds nothing and reports success, which is what a test gets if it sets
  // no behaviour of its own.
  static void reset() {
    behaviour = [](BindingCallback) { return 0; };
    storageFolder.clear();
    logFolder.clear();
    messagingTables.clear();
    logCalls = 0;
    lifecycleCalls = 0;
  }
};

template <typename Fn>
void* address(Fn function) {
  // Turning a function pointer into void* is only conditionally supported by C++; POSIX platforms
  // allow it, and dlsym relies on the same thing.
  return reinterpret_cast<void*>(function);
}

class NativeCorvexWithTestEngine : public ::testing::Test {
 protected:
  void SetUp() override { TestEngine::reset(); }
};

TEST_F(NativeCorvexWithTestEngine, FailingFactoryGivesTheErrorCode) {
  // Negative and positive codes both count as failure. For 42 the message must end in "error code:
  // 42".
  for (const std::int32_t code : {-1, 1, 42}) {
    TestEngine::behaviour = [code](BindingCallback) { return code; };
    const auto table = NativeCorvex::create(&TestEngine::factory, {}, {});
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error(),
              events::EventError::state("Cannot initialize corvex native API, error code: " +
                                        std::to_string(code)));
  }
  // The guard was cleared: the next construction goes ahead.
  TestEngine::behaviour = [](BindingCallback) { return 0; };
  EXPECT_TRUE(NativeCorvex::create(&TestEngine::factory, {}, {}).has_value());
}

TEST_F(NativeCorvexWithTestEngine, UnusedBindingIdsArePrintedAndStoreNothing) {
  TestEngine::behaviour = [](BindingCallback bind) {
    // Ids 10009 and 27 are recognised but have no slot behind them, so the address passed along is
    // dropped. That is why log still fails further down although logA was offered twice.
    bind(10009, 0, address(&TestEngine::logA), 0);
    bind(27, 0, address(&TestEngine::logA), 0);
    return 0;
  };
  ::testing::internal::CaptureStdout();
  const auto table = NativeCorvex::create(&TestEngine::factory, {}, {});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(printed,
            "Received unhandled Corvex binding init 10009\n"
            "Received unhandled Corvex binding init 27\n");
  EXPECT_FALSE((*table)->log(1, "t", "m").has_value());
}

TEST_F(NativeCorvexWithTestEngine, UnknownBindingIdIsReportedNotThrownIntoTheEngine) {
  UnhandledErrors errors;
  TestEngine::behaviour = [](BindingCallback bind) {
    // 12345 is no known id and ends as one reported text. Control must then return to the factory,
    // so that the following bind can fill the log slot, which is id 10006.
    bind(12345, 0, address(&TestEngine::logA), 0);
    bind(10006, 0, address(&TestEngine::logA), 0);
    return 0;
  };
  const auto table = NativeCorvex::create(&TestEngine::factory, {}, {});
  ASSERT_TRUE(table.has_value());
  EXPECT_THAT(errors.texts,
              ElementsAre("Bad state: Invalid value 12345 for bit flag enum EventId"));
  ASSERT_TRUE((*table)->log(2, "tag", "message").has_value());
  EXPECT_EQ(TestEngine::logCalls, 1);
}

TEST_F(NativeCorvexWithTestEngine, NothingThrownInsideTheBindingCallbackReachesTheEngine) {
  // Even a report that fails on its own stays inside the callback.
  auto previous = platform::setUnhandledErrorHandler(
      [](std::string_view) { throw std::runtime_error("reporter is down"); });
  // Set after both binds, so it stays false if an exception unwinds through the factory.
  bool returnedToTheEngine = false;
  TestEngine::behaviour = [&returnedToTheEngine](BindingCallback bind) {
    bind(12345, 0, address(&TestEngine::logA), 0);
    bind(10006, 0, address(&TestEngine::logA), 0);
    returnedToTheEngine = true;
    return 0;
  };
  ::testing::internal::CaptureStderr();
  // Starts out as an error because a default-constructed expected would hold a null pointer as its
  // value, and the has_value check below would pass even if the assignment had not happened.
  std::expected<std::unique_ptr<NativeCorvex>, events::EventError> table =
      std::unexpected(events::EventError::state("not created"));
  EXPECT_NO_THROW(table = NativeCorvex::create(&TestEngine::factory, {}, {}));
  const std::string written = ::testing::internal::GetCapturedStderr();
  // Restored ahead of the ASSERT lines, since a failing ASSERT leaves the function at once and
  // would leave the throwing handler installed for later tests.
  platform::setUnhandledErrorHandler(previous);
  EXPECT_TRUE(returnedToTheEngine);
  ASSERT_TRUE(table.has_value());
  EXPECT_THAT(written, HasSubstr("Unreportable error inside a call from the engine"));
  EXPECT_TRUE((*table)->log(2, "tag", "message").has_value());
}

TEST_F(NativeCorvexWithTestEngine, RebindingASlotKeepsTheFirstFunction) {
  UnhandledErrors errors;
  TestEngine::behaviour = [](BindingCallback bind) {
    bind(10006, 0, address(&TestEngine::logA), 0);
    bind(10006, 0, address(&TestEngine::logB), 0);
    // Id 10004 fills the sendEventAsync slot. logA does not have that slot's signature, so the
    // test compares the stored address and does not call through it.
    bind(10004, 0, address(&TestEngine::logA), 0);
    bind(10004, 0, address(&TestEngine::logB), 0);
    return 0;
  };
  const auto table = NativeCorvex::create(&TestEngine::factory, {}, {});
  ASSERT_TRUE(table.has_value());
  ASSERT_TRUE((*table)->log(2, "tag", "message").has_value());
  // 1 means the first binding was kept; had the second replaced it, logB would have made this 100.
  EXPECT_EQ(TestEngine::logCalls, 1);
  EXPECT_EQ((*table)->sendEventAsyncNativePointer(), address(&TestEngine::logA));
  EXPECT_THAT(
      errors.texts,
      ElementsAre(HasSubstr("Field 'log' has already been initialized."),
                  HasSubstr("Field 'sendEventAsyncNativePointer' has already been initialized.")));
}

TEST_F(NativeCorvexWithTestEngine, NestedConstructionIsBlockedByTheGuard) {
  // The optional separates a nested call that did not happen from one that returned an error.
  std::optional<std::expected<std::unique_ptr<NativeCorvex>, events::EventError>> nested;
  TestEngine::behaviour = [&nested](BindingCallback) {
    // The inner call must be refused before it reaches the factory. Otherwise the same behaviour
    // would run again and recurse without end.
    nested = NativeCorvex::create(&TestEngine::factory, {}, {});
    return 0;
  };
  const auto outer = NativeCorvex::create(&TestEngine::factory, {}, {});
  ASSERT_TRUE(outer.has_value());
  ASSERT_TRUE(nested.has_value());
  ASSERT_FALSE(nested->has_value());
  EXPECT_EQ(nested->error(), events::EventError::state(
                                 "Another corvex native API is being initialized at the moment"));
}

TEST_F(NativeCorvexWithTestEngine, MessagingApiIsInitialisedOnceInsideTheCallback) {
  std::size_t seenInsideFactory = 0;
  TestEngine::behaviour = [&seenInsideFactory](BindingCallback bind) {
    bind(10010, 0, address(&TestEngine::initMessaging), 0);
    // Sampled right after bind returns, so a count of 1 shows that the messaging function was
    // called during bind itself and not after the factory had finished.
    seenInsideFactory = TestEngine::messagingTables.size();
    return 0;
  };
  const auto table = NativeCorvex::create(&TestEngine::factory, {}, {});
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(seenInsideFactory, 1u);
  EXPECT_THAT(TestEngine::messagingTables, ElementsAre(platform::hostMessagingTable()));
  EXPECT_TRUE((*table)->hasInitMessagingApi());
}

TEST_F(NativeCorvexWithTestEngine, BindingOutsideAFactoryCallStoresNothing) {
  UnhandledErrors errors;
  BindingCallback captured = nullptr;
  TestEngine::behaviour = [&captured](BindingCallback bind) {
    captured = bind;
    return 0;
  };
  const auto table = NativeCorvex::create(&TestEngine::factory, {}, {});
  ASSERT_TRUE(table.has_value());
  // By now create has returned and no table is under construction. The late bind must yield one
  // report and must not alter the finished table, whose log slot stays empty.
  captured(10006, 0, address(&TestEngine::logA), 0);
  EXPECT_FALSE((*table)->log(1, "t", "m").has_value());
  EXPECT_EQ(errors.texts.size(), 1u);
}

TEST_F(NativeCorvexWithTestEngine, UnboundFunctionsFailClearlyInsteadOfCallingNull) {
  // The default behaviour binds nothing, so all slots are empty here. The wrappers answer with an
  // error naming the field, while the raw pointer getter has no room for an error and gives null.
  const auto table = NativeCorvex::create(&TestEngine::factory, {}, {});
  ASSERT_TRUE(table.has_value());
  const NativeCorvex& corvex = **table;
  EXPECT_EQ(corvex.sendEventAsync(1, 0, nullptr, 0).error().message,
            "Field 'sendEventAsync' has not been initialized.");
  EXPECT_EQ(corvex.sendEventSync(1, 0, nullptr, 0, 5).error().message,
            "Field 'sendEventSync' has not been initialized.");
  EXPECT_EQ(corvex.getLogSeverity().error().message,
            "Field 'getLogSeverity' has not been initialized.");
  EXPECT_FALSE(corvex.setLogSeverity(1).has_value());
  EXPECT_FALSE(corvex.start().has_value());
  EXPECT_EQ(corvex.sendEventSyncNativePointer(), nullptr);
}

TEST_F(NativeCorvexWithTestEngine, FolderTextsArriveAsNulTerminatedUtf16) {
  struct Case {
    QString storage;
    QString log;
  };
  // Two null QStrings must still reach the factory as valid pointers to an empty text, because it
  // assigns from them directly. The second case has characters outside ASCII and checks that the %
  // names arrive unexpanded; a missing terminator would show as extra characters.
  for (const Case& c : {Case{QString(), QString()}, Case{QStringLiteral("%AppData%\\Zürich €"),
                                                         QStringLiteral("%Temp%\\logs")}}) {
    ASSERT_TRUE(NativeCorvex::create(&TestEngine::factory, c.storage, c.log).has_value());
    EXPECT_EQ(TestEngine::storageFolder, c.storage.toStdU16String());
    EXPECT_EQ(TestEngine::logFolder, c.log.toStdU16String());
  }
}

TEST(NativeCorvexWithStandIn, BindsEverySlotAndHandsOverTheFolders) {
  const auto table = NativeCorvex::create(QStringLiteral("%AppData%\\Rododez Zürich"),
                                          QStringLiteral("%Temp%\\Rododez"));
  ASSERT_TRUE(table.has_value()) << table.error().describe();
  const NativeCorvex& corvex = **table;

  // Asks the engine what it received, so the folder texts are checked after crossing the boundary
  // and not just as passed in.
  const QJsonObject status = testing::standinControl({{"command", "status"}});
  EXPECT_EQ(status["storageFolder"].toString(), QStringLiteral("%AppData%\\Rododez Zürich"));
  EXPECT_EQ(status["logFolder"].toString(), QStringLiteral("%Temp%\\Rododez"));
  EXPECT_TRUE(status["messagingTableReceived"].toBool());

  EXPECT_NE(corvex.sendEventAsyncNativePointer(), nullptr);
  EXPECT_NE(corvex.sendEventSyncNativePointer(), nullptr);
  EXPECT_TRUE(corvex.hasInitMessagingApi());

  ASSERT_TRUE(corvex.setLogSeverity(1).has_value());
  EXPECT_EQ(corvex.getLogSeverity(), 1);

  // Drops whatever was recorded while the table was created, so the counts of one log line and one
  // request below belong to this test's own calls.
  testing::standinControl({{"command", "clearRecords"}});
  // The sizes include the terminator: 3 characters plus NUL for "UI.", 5 plus NUL for "hello". The
  // memory comes from the task allocator and is handed over with the call, so the test must not
  // use or free it afterwards.
  auto* tag = static_cast<char*>(rdzTaskMemAlloc(4));
  std::memcpy(tag, "UI.", 4);
  auto* message = static_cast<char*>(rdzTaskMemAlloc(6));
  std::memcpy(message, "hello", 6);
  ASSERT_TRUE(corvex.log(2, tag, message).has_value());

  auto* block = static_cast<std::uint8_t*>(rdzTaskMemAlloc(16));
  std::memset(block, 0xAB, 16);
  ASSERT_TRUE(corvex.sendEventAsync(1, 8, block, 8).has_value());

  const QJsonObject after = testing::standinControl({{"command", "status"}});
  const QJsonArray lines = after["logLines"].toArray();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].toObject()["tag"].toString(), QStringLiteral("UI."));
  EXPECT_EQ(lines[0].toObject()["message"].toString(), QStringLiteral("hello"));
  const QJsonArray requests = after["requests"].toArray();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].toObject()["eventId"].toInt(), 1);
  // The recorded length is the 8 passed as second argument, not the 16 bytes allocated.
  EXPECT_EQ(requests[0].toObject()["length"].toInt(), 8);
  EXPECT_FALSE(requests[0].toObject()["sync"].toBool());
}

// A request no part of the stand-in answers, carrying its number, and a log line naming it.
void recordNumbered(const NativeCorvex& corvex, int number) {
  constexpr std::int32_t kUnansweredEvent = 7777;
  auto* block = static_cast<std::uint8_t*>(rdzTaskMemAlloc(sizeof number));
  std::memcpy(block, &number, sizeof number);
  ASSERT_TRUE(corvex.sendEventAsync(kUnansweredEvent, sizeof number, block, 0).has_value());
  const std::string text = "line " + std::to_string(number);
  auto* tag = static_cast<char*>(rdzTaskMemAlloc(5));
  std::memcpy(tag, "Test", 5);
  auto* message = static_cast<char*>(rdzTaskMemAlloc(text.size() + 1));
  std::memcpy(message, text.c_str(), text.size() + 1);
  ASSERT_TRUE(corvex.log(2, tag, message).has_value());
}

struct KeptRecords {
  qint64 requests;
  qint64 requestsDropped;
  int firstRequest;  // the number the oldest kept request carries
  int lastRequest;
  qint64 logLines;
  qint64 logLinesDropped;
  QString firstLine;
  QString lastLine;
};

// Takes one status snapshot and reduces both record lists to their sizes, drop counts and two
// ends. An empty list gives -1 for the request numbers and empty strings for the lines.
KeptRecords keptRecords() {
  const QJsonObject status = testing::standinControl({{"command", "status"}});
  const QJsonArray requests = status["requests"].toArray();
  const QJsonArray lines = status["logLines"].toArray();
  const auto number = [](const QJsonValue& request) {
    const QByteArray bytes =
        QByteArray::fromBase64(request.toObject()["bytes"].toString().toLatin1());
    int value = -1;
    // The length is compared first so that memcpy cannot read past a shorter request; one of
    // another size gives -1, a number no test sends.
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.constData(), sizeof value);
    return value;
  };
  // Aggregate initialisation goes by position, so these values must stay in the order of the
  // fields in KeptRecords.
  return {requests.size(),
          status["requestsDropped"].toInteger(),
          requests.isEmpty() ? -1 : number(requests.first()),
          requests.isEmpty() ? -1 : number(requests.last()),
          lines.size(),
          status["logLinesDropped"].toInteger(),
          lines.isEmpty() ? QString() : lines.first().toObject()["message"].toString(),
          lines.isEmpty() ? QString() : lines.last().toObject()["message"].toString()};
}

// A long run must not grow the stand-in without end: it keeps the newest records and counts the
// ones that went, unless a leak search has it keep them all.
TEST(NativeCorvexWithStandIn, KeepsTheNewestRecordsUnlessToldToKeepThemAll) {
  const auto table = NativeCorvex::create(QString(), QString());
  ASSERT_TRUE(table.has_value()) << table.error().describe();
  const NativeCorvex& corvex = **table;
  testing::standinControl({{"command", "clearRecords"}});
  constexpr int kKept = 1000;

  // Sends 0 to 2999. The newest 1000 remain, 2000 to 2999, and 2000 are counted as dropped.
  for (int i = 0; i < 3 * kKept; ++i) recordNumbered(corvex, i);
  KeptRecords kept = keptRecords();
  EXPECT_EQ(kept.requests, kKept);
  EXPECT_EQ(kept.requestsDropped, 2 * kKept);
  EXPECT_EQ(kept.firstRequest, 2 * kKept);
  EXPECT_EQ(kept.lastRequest, 3 * kKept - 1);
  EXPECT_EQ(kept.logLines, kKept);
  EXPECT_EQ(kept.logLinesDropped, 2 * kKept);
  EXPECT_EQ(kept.firstLine, QStringLiteral("line 2000"));
  EXPECT_EQ(kept.lastLine, QStringLiteral("line 2999"));

  // Kept whole while asked, then back to the newest once no longer.
  ASSERT_TRUE(
      testing::standinControl({{"command", "keepAllRecords"}, {"enabled", true}})["ok"].toBool());
  // Adds 3000 to 4499, 1500 more on top of the 1000 held, giving 2500. The drop count stays at
  // 2000 and the oldest kept record is still 2000.
  for (int i = 3 * kKept; i < 4 * kKept + 500; ++i) recordNumbered(corvex, i);
  kept = keptRecords();
  EXPECT_EQ(kept.requests, 2 * kKept + 500);
  EXPECT_EQ(kept.requestsDropped, 2 * kKept);
  EXPECT_EQ(kept.firstRequest, 2 * kKept);
  EXPECT_EQ(kept.logLines, 2 * kKept + 500);
  EXPECT_EQ(kept.firstLine, QStringLiteral("line 2000"));
  EXPECT_TRUE(testing::standinControl({{"command", "status"}})["keepAllRecords"].toBool());

  // Switching back trims at once, with no new record needed: 2500 shrink to 1000, the 1500 removed
  // raise the drop count from 2000 to 3500, and 3500 to 4499 remain.
  testing::standinControl({{"command", "keepAllRecords"}, {"enabled", false}});
  kept = keptRecords();
  EXPECT_EQ(kept.requests, kKept);
  EXPECT_EQ(kept.requestsDropped, 3 * kKept + 500);
  EXPECT_EQ(kept.firstRequest, 3 * kKept + 500);
  EXPECT_EQ(kept.lastRequest, 4 * kKept + 499);
  EXPECT_EQ(kept.logLines, kKept);
  EXPECT_EQ(kept.lastLine, QStringLiteral("line 4499"));

  // Clearing empties the lists and also sets both drop counters back to zero.
  testing::standinControl({{"command", "clearRecords"}});
  kept = keptRecords();
  EXPECT_EQ(kept.requests, 0);
  EXPECT_EQ(kept.requestsDropped, 0);
  EXPECT_EQ(kept.logLines, 0);
  EXPECT_EQ(kept.logLinesDropped, 0);
}

TEST(LoaderHandle, ReportsMissingLibrariesAndMissingFactories) {
  const auto enginePath = DynamicLibConstants::enginePath();
  ASSERT_TRUE(enginePath.has_value()) << enginePath.error().describe();
  const auto missing = LoaderHandle::open(enginePath->parent_path() / "absent.so");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().message, HasSubstr("Failed to load dynamic library"));

  // This library exists and loads, so open succeeds; the failure comes from the lookup, and its
  // message must name the missing symbol.
  const auto noFactory = LoaderHandle::open(enginePath->parent_path() / "testengines" /
                                            "libengine_without_factory.so");
  ASSERT_TRUE(noFactory.has_value()) << noFactory.error().describe();
  const auto factory = noFactory->lookup<FactoryFn>();
  ASSERT_FALSE(factory.has_value());
  EXPECT_THAT(factory.error().message, HasSubstr("iqv_corvex_native_factory_create"));
}

TEST(DynamicLibConstants, LooksBesideTheExecutableOnly) {
  const auto path = DynamicLibConstants::enginePath();
  ASSERT_TRUE(path.has_value()) << path.error().describe();
  // An absolute path keeps the choice of library independent of the process's working directory.
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "libqv_corvex_native.so");
}

}  // namespace
}  // namespace rododez::bridge
