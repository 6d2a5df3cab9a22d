/*
 * Exercises receive ports, which carry messages from posting threads to a handler on the Qt
 * application's thread. Posts go in by port number, through postToPort or the C table of
 * hostMessagingTable, and the result tells whether the port took them. Delivery comes later, when
 * the event loop runs, so the tests turn the loop with runUntil or processEvents before they look
 * at what arrived. Together they pin the order of delivery, the absence of reentry, and what
 * closing, reopening or destroying a port does to waiting messages. Handlers capture locals by
 * reference, so those locals are declared before the port and outlive it.
 */
#include "platform/native_ports.h"

#include "fakes/event_loop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace rododez::platform {
namespace {

using rododez::testing::runUntil;

// Decimal text, so that a handler gets the number back with toInt: 1042 travels as the four
// characters "1042".
QByteArray bytesOf(int value) { return QByteArray::number(value); }

TEST(ReceivePort, DeliversOnTheUiThreadInPostedOrderPerPoster) {
  // One list per poster. Only the handler writes to them, on the UI thread, so they need no lock.
  std::vector<int> received[2];
  ReceivePort port([&](const PortMessage& message) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    const int value = message.toByteArray().toInt();
    // The thousands name the poster and the rest is its running number: 1299 goes to received[1]
    // as 299. This holds while kPerThread is at most 1000.
    received[value / 1000].push_back(value % 1000);
  });
  constexpr int kPerThread = 300;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < 2; ++poster) {
    // The poster number is captured by value because the loop changes it while the threads already
    // run.
    posters.emplace_back([&, poster] {
      for (int i = 0; i < kPerThread; ++i)
        ASSERT_TRUE(postToPort(port.number(), bytesOf(poster * 1000 + i)));
    });
  }
  // The UI thread blocks here, so no message is handled until all 600 have been posted.
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(runUntil([&] { return received[0].size() + received[1].size() == 2 * kPerThread; }));
  // The order is checked for each poster by itself; how the two sequences interleave is left open.
  for (const auto& sequence : received) {
    ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(sequence[static_cast<std::size_t>(i)], i);
  }
}

TEST(ReceivePort, APostFromInsideADeliveryArrivesLaterNotReentrantly) {
  std::vector<QString> log;
  bool inside = false;
  // Filled in once the port exists, because the port needs its handler before it has a number to
  // give.
  std::int64_t number = 0;
  ReceivePort port([&](const PortMessage& message) {
    EXPECT_FALSE(inside);
    inside = true;
    const QByteArray bytes = message.toByteArray();
    log.push_back(QString::fromLatin1(bytes));
    // The handler is still running here. A delivery made straight from this post would trip the
    // check on inside and log "second" before "end first".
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
    const QString name = QString::fromLatin1(message.toByteArray());
    log.push_back(name);
    // Queued while "b" is already waiting, yet it must run before "b", so the port has to go back
    // to the event loop between two messages. The name is copied because the timer fires after the
    // handler has returned.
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
  // Kept apart from the port, since it is still used after the port is gone.
  const std::int64_t number = port->number();
  const RdzHostMessaging* host = hostMessagingTable();
  EXPECT_EQ(host->structSize, sizeof(RdzHostMessaging));
  EXPECT_EQ(host->postText(number, "engine failure"), 1);
  ASSERT_TRUE(runUntil([&] { return received.size() == 1; }));
  ASSERT_TRUE(received[0].isText());
  EXPECT_EQ(*received[0].text(), QStringLiteral("engine failure"));

  // The result 1 means queued, not handled: the port is destroyed before the loop turns again, and
  // the message goes with it.
  EXPECT_EQ(host->postText(number, "queued, then dropped"), 1);
  port.reset();
  EXPECT_EQ(host->postText(number, "too late"), 0);
  const std::uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(host->postBytes(number, data, 3), 0);
  // Gives a delivery that was scheduled before the reset its chance to run; the count must stay at
  // one.
  QCoreApplication::processEvents();
  EXPECT_EQ(received.size(), 1u);
}

TEST(ReceivePort, PortNumbersAreNeverReused) {
  std::int64_t first = 0;
  {
    // This port is gone before the second one is created, so a freed number would be available for
    // reuse.
    ReceivePort port([](const PortMessage&) {});
    first = port.number();
  }
  ReceivePort second([](const PortMessage&) {});
  EXPECT_NE(second.number(), first);
  EXPECT_TRUE(second.isOpen());
  second.close();
  EXPECT_FALSE(second.isOpen());
}

TEST(ReceivePort, AReopenedPortRefusesItsOldNumberAndDropsWhatWaitedForIt) {
  std::vector<QByteArray> received;
  ReceivePort port([&](const PortMessage& message) { received.push_back(message.toByteArray()); });
  const std::int64_t old = port.number();
  // Posted to the old number and not yet delivered: its delivery is already scheduled.
  ASSERT_TRUE(postToPort(old, QByteArray("old")));
  port.reopen();
  EXPECT_TRUE(port.isOpen());
  EXPECT_NE(port.number(), old);
  EXPECT_FALSE(postToPort(old, QByteArray("late")));
  ASSERT_TRUE(postToPort(port.number(), QByteArray("a")));
  ASSERT_TRUE(postToPort(port.number(), QByteArray("b")));
  // Waits for at least two, so that an unwanted delivery of "old" shows up in the comparison below
  // rather than as a failed wait.
  ASSERT_TRUE(runUntil([&] { return received.size() >= 2; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(received, (std::vector<QByteArray>{"a", "b"}));

  // A closed port opens again as well.
  port.close();
  port.reopen();
  ASSERT_TRUE(postToPort(port.number(), QByteArray("c")));
  ASSERT_TRUE(runUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(received.back(), QByteArray("c"));
}

TEST(ReceivePort, ReopeningInsideTheHandlerStartsAFreshQueueDeliveredOneAtATime) {
  std::vector<QByteArray> received;
  bool inside = false;
  // Set after construction but before the first post, so the handler does not see it null.
  ReceivePort* self = nullptr;
  ReceivePort port([&](const PortMessage& message) {
    EXPECT_FALSE(inside);
    inside = true;
    received.push_back(message.toByteArray());
    if (message.toByteArray() == "first") {
      self->reopen();
      // The number is read again after the reopening, so this post goes to the new queue while the
      // handler still runs; it must wait for the handler to return.
      EXPECT_TRUE(postToPort(self->number(), QByteArray("fresh")));
      EXPECT_TRUE(postToPort(self->number(), QByteArray("fresh again")));
    }
    inside = false;
  });
  self = &port;
  const std::int64_t old = port.number();
  ASSERT_TRUE(postToPort(old, QByteArray("first")));
  // Waiting behind "first" on the old number: dropped by the reopening.
  ASSERT_TRUE(postToPort(old, QByteArray("dropped")));
  ASSERT_TRUE(runUntil([&] { return received.size() >= 3; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(received, (std::vector<QByteArray>{"first", "fresh", "fresh again"}));
}

TEST(PortMessage, HoldsShortMessagesInPlaceAndLongOnesWhole) {
  // Around the four-word reply: shorter, exactly, longer (kept whole, not cut to 32).
  for (const qsizetype size : {0, 1, 31, 32, 33, 40, 300}) {
    QByteArray bytes(size, '\0');
    // Neighbouring bytes differ (1, 8, 15 and so on), so a shifted or shortened copy does not
    // compare equal.
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    std::vector<PortMessage> received;
    ReceivePort port([&](const PortMessage& message) { received.push_back(message); });
    // Size 0 is a valid post too: it is accepted and arrives as an empty message.
    ASSERT_EQ(hostMessagingTable()->postBytes(
                  port.number(), reinterpret_cast<const std::uint8_t*>(bytes.constData()), size),
              1);
    ASSERT_TRUE(runUntil([&] { return received.size() == 1; })) << size;
    EXPECT_FALSE(received[0].isText());
    EXPECT_EQ(received[0].text(), nullptr);
    EXPECT_EQ(received[0].bytes().size(), static_cast<std::size_t>(size));
    EXPECT_EQ(received[0].toByteArray(), bytes) << size;
    EXPECT_EQ(received[0], PortMessage(bytes));
  }
}

TEST(PortMessage, TextsAreNeitherBytesNorEqualToTheirBytes) {
  const PortMessage text(QStringLiteral("engine failure"));
  ASSERT_TRUE(text.isText());
  EXPECT_EQ(*text.text(), QStringLiteral("engine failure"));
  // Read as bytes, a text looks just like an empty message, so isText or text has to be asked to
  // tell the two apart.
  EXPECT_TRUE(text.bytes().empty());
  EXPECT_TRUE(text.toByteArray().isEmpty());
  EXPECT_FALSE(text == PortMessage(QByteArray("engine failure")));
  EXPECT_EQ(text, PortMessage(QStringLiteral("engine failure")));
}

TEST(ReceivePort, KeepsTheOrderWhileItsQueueWrapsAndGrows) {
  // Messages posted from inside the handler land behind the ones still waiting, so the queue's
  // start moves while it fills up.
  std::vector<int> received;
  std::int64_t number = 0;
  // The loop below posts 0 to 2, so the handler carries on at 3.
  int next = 3;
  ReceivePort port([&](const PortMessage& message) {
    received.push_back(message.toByteArray().toInt());
    // Each delivery takes one message and adds two, so the queue goes from 3 waiting to 4, then 5,
    // up to 21. Once 39 has been posted it only drains.
    for (int extra = 0; extra < 2 && next < 40; ++extra) postToPort(number, bytesOf(next++));
  });
  number = port.number();
  for (int i = 0; i < 3; ++i) postToPort(number, bytesOf(i));
  ASSERT_TRUE(runUntil([&] { return received.size() == 40; }));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(received[static_cast<std::size_t>(i)], i);
}

TEST(ReceivePort, AMessageLeftWhenTheHandlerClosesItsPortIsDropped) {
  // As a request port does: the first message closes it, a late second one goes nowhere, and a
  // port opened afterwards has a number of its own that the late sender cannot reach.
  std::vector<QByteArray> received;
  // Declared before it is filled, because the handler captures this pointer in order to reset it.
  std::unique_ptr<ReceivePort> port;
  port = std::make_unique<ReceivePort>([&](const PortMessage& message) {
    received.push_back(message.toByteArray());
    // Destroys the port from inside its own handler, so nothing may use the port after this line.
    port.reset();
  });
  const std::int64_t old = port->number();
  ASSERT_TRUE(postToPort(old, QByteArray("reply")));
  ASSERT_TRUE(postToPort(old, QByteArray("queued behind it")));
  ASSERT_TRUE(runUntil([&] { return port == nullptr; }));

  std::vector<QByteArray> newer;
  ReceivePort next([&](const PortMessage& message) { newer.push_back(message.toByteArray()); });
  EXPECT_NE(next.number(), old);
  EXPECT_FALSE(postToPort(old, QByteArray("late")));
  ASSERT_TRUE(postToPort(next.number(), QByteArray("own")));
  ASSERT_TRUE(runUntil([&] { return newer.size() == 1; }));
  // Several turns of the loop give a stray delivery time to show itself before the lists are
  // compared.
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(received, (std::vector<QByteArray>{"reply"}));
  EXPECT_EQ(newer, (std::vector<QByteArray>{"own"}));
}

TEST(ReceivePort, APortForOneMessageClosesAsItTakesItAndDropsTheRest) {
  std::vector<QByteArray> received;
  // Starts as true, so the check for false below cannot pass unless the handler has run.
  bool openInHandler = true;
  ReceivePort* self = nullptr;
  ReceivePort port(
      [&](const PortMessage& message) {
        received.push_back(message.toByteArray());
        openInHandler = self->isOpen();
        // Refused already while the only message is being handled.
        EXPECT_FALSE(postToPort(self->number(), QByteArray("from inside")));
      },
      ReceivePort::Messages::one);
  self = &port;
  const std::int64_t first = port.number();
  ASSERT_TRUE(postToPort(first, QByteArray("reply")));
  // Accepted as well: the port closes when it takes a message for delivery, not when one is
  // posted.
  ASSERT_TRUE(postToPort(first, QByteArray("queued behind it")));
  ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(received, (std::vector<QByteArray>{"reply"}));
  EXPECT_FALSE(openInHandler);
  EXPECT_FALSE(port.isOpen());
  EXPECT_FALSE(postToPort(first, QByteArray("late")));

  // Opened again, it takes one message under its new number, and again only one.
  port.reopen();
  ASSERT_TRUE(postToPort(port.number(), QByteArray("next reply")));
  ASSERT_TRUE(postToPort(port.number(), QByteArray("next, queued behind it")));
  ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(received, (std::vector<QByteArray>{"reply", "next reply"}));
  EXPECT_FALSE(port.isOpen());
}

TEST(ReceivePort, PostsFromManyThreadsWhileThePortClosesAreTakenOrRefused) {
  // Posting threads race with the close: every post is either refused or lands before the
  // close; nothing is delivered after it, and nothing is lost before it.
  std::atomic<int> delivered = 0;
  // Raised by the posting threads, hence atomic, and compared with the deliveries at the end.
  std::atomic<int> accepted = 0;
  auto port = std::make_unique<ReceivePort>([&](const PortMessage&) { ++delivered; });
  const std::int64_t number = port->number();
  // Holds the posters back until all four have been started, so that their posts overlap.
  std::atomic<bool> go = false;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < 4; ++poster) {
    posters.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 200; ++i) {
        if (postToPort(number, bytesOf(i))) ++accepted;
      }
    });
  }
  go = true;
  // Stops waiting after 50 deliveries, when other posts may still be under way or queued. The
  // second condition covers the case that all 4 x 200 posts are in before that.
  ASSERT_TRUE(runUntil([&] { return delivered >= 50 || accepted == 800; }));
  port.reset();
  // Read on the thread that runs the handler, right after the close, so no delivery can be in
  // progress.
  const int atClose = delivered;
  for (auto& poster : posters) poster.join();
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(delivered, atClose);
  // Holds only after the join: a poster raises accepted after its post has returned, so until then
  // delivered may be ahead.
  EXPECT_LE(delivered, accepted);
}

TEST(HostMessaging, RejectsMalformedPosts) {
  ReceivePort port([](const PortMessage&) { ADD_FAILURE() << "nothing should arrive"; });
  const RdzHostMessaging* host = hostMessagingTable();
  // The port is open throughout, so each refusal comes from the arguments: a null pointer with a
  // length, a negative length, a null text.
  EXPECT_EQ(host->postBytes(port.number(), nullptr, 4), 0);
  const std::uint8_t data[] = {1};
  EXPECT_EQ(host->postBytes(port.number(), data, -1), 0);
  EXPECT_EQ(host->postText(port.number(), nullptr), 0);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace rododez::platform
