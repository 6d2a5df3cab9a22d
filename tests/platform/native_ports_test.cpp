#include "platform/native_ports.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace rododez::platform {
namespace {

// Runs the event loop until `done` holds or a generous deadline passes.
bool runUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

QByteArray bytesOf(int value) { return QByteArray::number(value); }

TEST(ReceivePort, DeliversOnTheUiThreadInPostedOrderPerPoster) {
  std::vector<int> received[2];
  ReceivePort port([&](const PortMessage& message) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    const int value = std::get<QByteArray>(message).toInt();
    received[value / 1000].push_back(value % 1000);
  });
  constexpr int kPerThread = 300;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < 2; ++poster) {
    posters.emplace_back([&, poster] {
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(postToPort(port.number(), bytesOf(poster * 1000 + i)));
    });
  }
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(runUntil([&] { return received[0].size() + received[1].size() == 2 * kPerThread; }));
  for (const auto& sequence : received) {
    ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(sequence[static_cast<std::size_t>(i)], i);
  }
}

TEST(ReceivePort, APostFromInsideADeliveryArrivesLaterNotReentrantly) {
  std::vector<QString> log;
  bool inside = false;
  std::int64_t number = 0;
  ReceivePort port([&](const PortMessage& message) {
    EXPECT_FALSE(inside);
    inside = true;
    const QByteArray bytes = std::get<QByteArray>(message);
    log.push_back(QString::fromLatin1(bytes));
    if (bytes == "first") postToPort(number, QByteArray("second"));
    log.push_back(QStringLiteral("end ") + QString::fromLatin1(bytes));
    inside = false;
  });
  number = port.number();
  postToPort(number, QByteArray("first"));
  ASSERT_TRUE(runUntil([&] { return log.size() == 4; }));
  EXPECT_EQ(log, (std::vector<QString>{"first", "end first", "second", "end second"}));
}

TEST(ReceivePort, WorkQueuedByADeliveryRunsBeforeTheNextMessage) {
  std::vector<QString> log;
  ReceivePort port([&](const PortMessage& message) {
    const QString name = QString::fromLatin1(std::get<QByteArray>(message));
    log.push_back(name);
    QTimer::singleShot(0, [&log, name] { log.push_back("after " + name); });
  });
  postToPort(port.number(), QByteArray("a"));
  postToPort(port.number(), QByteArray("b"));
  ASSERT_TRUE(runUntil([&] { return log.size() == 4; }));
  EXPECT_EQ(log, (std::vector<QString>{"a", "after a", "b", "after b"}));
}

TEST(ReceivePort, TextsArriveAsTextsAndClosedPortsTakeNothing) {
  std::vector<PortMessage> received;
  auto port = std::make_unique<ReceivePort>([&](const PortMessage& m) { received.push_back(m); });
  const std::int64_t number = port->number();
  const RdzHostMessaging* host = hostMessagingTable();
  EXPECT_EQ(host->structSize, sizeof(RdzHostMessaging));
  EXPECT_EQ(host->postText(number, "engine failure"), 1);
  ASSERT_TRUE(runUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(std::get<QString>(received[0]), QStringLiteral("engine failure"));

  EXPECT_EQ(host->postText(number, "queued, then dropped"), 1);
  port.reset();
  EXPECT_EQ(host->postText(number, "too late"), 0);
  const std::uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(host->postBytes(number, data, 3), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(received.size(), 1u);
}

TEST(ReceivePort, PortNumbersAreNeverReused) {
  std::int64_t first = 0;
  {
    ReceivePort port([](const PortMessage&) {});
    first = port.number();
  }
  ReceivePort second([](const PortMessage&) {});
  EXPECT_NE(second.number(), first);
  EXPECT_TRUE(second.isOpen());
  second.close();
  EXPECT_FALSE(second.isOpen());
}

TEST(HostMessaging, RejectsMalformedPosts) {
  ReceivePort port([](const PortMessage&) { ADD_FAILURE() << "nothing should arrive"; });
  const RdzHostMessaging* host = hostMessagingTable();
  EXPECT_EQ(host->postBytes(port.number(), nullptr, 4), 0);
  const std::uint8_t data[] = {1};
  EXPECT_EQ(host->postBytes(port.number(), data, -1), 0);
  EXPECT_EQ(host->postText(port.number(), nullptr), 0);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace rododez::platform
