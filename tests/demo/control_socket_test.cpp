// The stand-in engine's control socket: opened in its storage folder only when a demo run names
// it, owner-only, answering the control commands line by line; a malformed line gets an error and
// leaves the engine and the transport working.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "control_client.h"
#include "fakes/event_loop.h"
#include "fakes/init_model.h"
#include "fakes/standin_client.h"

namespace rododez::demo {
namespace {

constexpr auto kStorage = "SocketTest";
constexpr auto kVariable = "RODODEZ_STANDIN_CONTROL_SOCKET";

class ControlSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    // The bank's command finds its program in this build.
    qputenv("RODODEZ_BUILD_DIR", RODODEZ_BINARY_DIR);
  }
  void TearDown() override {
    // Leaves no socket behind for the next test program.
    qunsetenv(kVariable);
    start();
    api_.reset();
  }

  // A new engine instance, as the program makes one at start-up.
  void start() {
    repo_.reset();
    api_.reset();
    auto created =
        QCoro::waitFor(bridge::CorvexApi::create(QString::fromLatin1(kStorage), std::nullopt));
    ASSERT_TRUE(created.has_value());
    api_ = std::move(*created);
    repo_ = std::make_unique<bridge::CorvexRepo>(*api_);
  }

  [[nodiscard]] QString folder() const { return data_.filePath(QStringLiteral("SocketTest")); }
  [[nodiscard]] QString socketPath(const QString& name = QLatin1String(kControlSocketName)) const {
    return QDir(folder()).filePath(name);
  }

  // Sends raw bytes and reads until `lines` answer lines have come (or the connection ends).
  static QList<QByteArray> exchange(const QString& path, const QByteArray& bytes, int lines) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    QList<QByteArray> answers;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      (void)::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL);
      QByteArray received;
      char buffer[4096];
      while (received.count('\n') < lines) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 10'000) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, n);
      }
      answers = received.split('\n');
      answers.removeAll(QByteArray());
    }
    ::close(fd);
    return answers;
  }

  static std::optional<mode_t> modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return info.st_mode;
  }

  // ./scripts/bank as a person types it.
  struct BankRun {
    int exitCode = -1;
    QString out;
    QString err;
  };
  static BankRun bank(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(RODODEZ_SOURCE_DIR "/scripts/bank"), arguments);
    if (!process.waitForFinished(20'000)) return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
  }

  // A new engine instance of the demo of `variant`, started as the program starts it.
  void startDemoEngine(const QString& variant) {
    qputenv(kVariable, kControlSocketName);
    repo_.reset();
    api_.reset();
    auto created =
        QCoro::waitFor(bridge::CorvexApi::create(demoStorageName(variant), std::nullopt));
    ASSERT_TRUE(created.has_value());
    api_ = std::move(*created);
    repo_ = std::make_unique<bridge::CorvexRepo>(*api_);
    bridge::CxSdkInitModel model = rododez::testing::testInitModel();
    ASSERT_TRUE(testing::await(repo_->init(model)).has_value());
  }

  QTemporaryDir data_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::unique_ptr<bridge::CorvexRepo> repo_;
};

TEST_F(ControlSocket, AnOrdinaryStartOrAnUnusableNameOpensNoSocket) {
  const struct {
    const char* value;  // nullptr: the variable is not set
    const char* why;
  } cases[] = {
      {nullptr, "not a demo run"},
      {"", "empty"},
      {"sub/standin_control.sock", "not a plain file name"},
      {"..", "a step out of the folder"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    if (row.value == nullptr)
      qunsetenv(kVariable);
    else
      qputenv(kVariable, row.value);
    start();
    EXPECT_FALSE(modeOf(socketPath()).has_value());
    EXPECT_FALSE(
        QFileInfo::exists(data_.filePath(QStringLiteral("SocketTest/sub/standin_control.sock"))));
    EXPECT_FALSE(QFileInfo::exists(data_.filePath(QStringLiteral("standin_control.sock"))));
  }
}

TEST_F(ControlSocket, ADemoRunListensOwnerOnlyInTheStorageFolderUntilTheEngineStartsWithout) {
  qputenv(kVariable, kControlSocketName);
  start();
  const auto mode = modeOf(socketPath());
  ASSERT_TRUE(mode.has_value());
  EXPECT_TRUE(S_ISSOCK(*mode));
  EXPECT_EQ(*mode & 0777, 0600u);
  EXPECT_EQ(*modeOf(folder()) & 0777, 0700u);

  // The same commands as the entry point in the process, from outside it.
  const auto status = sendControl(socketPath(), {{"command", "status"}});
  ASSERT_TRUE(status.has_value()) << status.error().toStdString();
  EXPECT_EQ(status->value("storageFolder").toString(), QStringLiteral("%AppData%\\SocketTest"));
  const auto code =
      sendControl(socketPath(), {{"command", "setActivationCode"}, {"code", "SOCK-1234"}});
  ASSERT_TRUE(code.has_value());
  EXPECT_TRUE(
      testing::standinControl({{"command", "engineState"}}).value("activationCodeSet").toBool());

  // A later start of a demo keeps listening at the same place.
  start();
  EXPECT_TRUE(sendControl(socketPath(), {{"command", "status"}}).has_value());

  // An engine started without the variable closes it and leaves no file.
  qunsetenv(kVariable);
  start();
  EXPECT_FALSE(modeOf(socketPath()).has_value());
  EXPECT_FALSE(sendControl(socketPath(), {{"command", "status"}}).has_value());
}

TEST_F(ControlSocket, MalformedLinesGetAnErrorAndTheEngineWorksOn) {
  qputenv(kVariable, kControlSocketName);
  start();
  const struct {
    QByteArray line;
    const char* error;
  } cases[] = {
      {"{\"command\":", "malformed command: "},
      {"not json at all", "malformed command: "},
      {"[1,2,3]", "malformed command: not a JSON object"},
      {"\"status\"", "malformed command: "},
      {"{\"command\":42}", "malformed command: no \"command\" text"},
      {"{\"value\":1}", "malformed command: no \"command\" text"},
      {"{\"command\":\"noSuchCommand\"}", "unknown command: noSuchCommand"},
  };
  QByteArray all;
  for (const auto& row : cases) all += row.line + '\n';
  // Every line of one connection gets its answer, in order, and a valid one after them works.
  all += "{\"command\":\"setActivationCode\",\"code\":\"AFTER-1\"}\n";
  const QList<QByteArray> answers =
      exchange(socketPath(), all, static_cast<int>(std::size(cases)) + 1);
  ASSERT_EQ(answers.size(), static_cast<qsizetype>(std::size(cases)) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line.toStdString());
    const QJsonObject answer = QJsonDocument::fromJson(answers[static_cast<qsizetype>(i)]).object();
    EXPECT_FALSE(answer.value("ok").toBool(true));
    EXPECT_TRUE(answer.value("error").toString().startsWith(QLatin1String(cases[i].error)))
        << answer.value("error").toString().toStdString();
  }
  EXPECT_TRUE(QJsonDocument::fromJson(answers.back()).object().value("ok").toBool());

  // The program's own traffic with the engine is undisturbed.
  const auto stored =
      testing::await(repo_->setDataEntry(QStringLiteral("demoKey"), QStringLiteral("value")));
  ASSERT_TRUE(stored.has_value());
  const auto read = testing::await(repo_->getDataEntry(QStringLiteral("demoKey")));
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, QStringLiteral("value"));
  // And so is the socket.
  EXPECT_TRUE(sendControl(socketPath(), {{"command", "status"}}).has_value());
}

// The socket serves one client at a time: a client that sends nothing, or a byte now and then,
// is dropped once its request has not come whole within the deadline, and the next client's
// command is answered soon after, not half a minute or more later.
TEST_F(ControlSocket, ASilentOrTricklingClientHoldsTheNextCommandUpOnlyUntilItsDeadline) {
  qputenv(kVariable, kControlSocketName);
  start();
  // Two seconds for a request, and time enough beyond it for a loaded machine.
  constexpr auto kAtMost = std::chrono::seconds(6);
  const auto connectTo = [this] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath());
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
  };
  const auto timedStatus = [this] {
    const auto began = std::chrono::steady_clock::now();
    const auto answer = sendControl(socketPath(), {{"command", "status"}});
    EXPECT_TRUE(answer.has_value()) << answer.error().toStdString();
    return std::chrono::steady_clock::now() - began;
  };
  // What the socket said to a client before it closed the connection.
  const auto lastWords = [](int fd) {
    QByteArray received;
    char buffer[256];
    for (;;) {
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 10'000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, n);
    }
    return received;
  };

  {
    SCOPED_TRACE("a silent client");
    const int silent = connectTo();
    EXPECT_LT(timedStatus(), kAtMost);
    EXPECT_EQ(lastWords(silent), "{\"ok\":false,\"error\":\"no whole command in time\"}\n");
    ::close(silent);
  }
  {
    SCOPED_TRACE("a client that sends a byte now and then, never a whole line");
    const int slow = connectTo();
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
      (void)::send(slow, "{", 1, MSG_NOSIGNAL);
      for (int i = 0; i < 100 && !stop; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (::send(slow, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
      }
    });
    // Its connection is taken first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(timedStatus(), kAtMost);
    stop = true;
    trickle.join();
    ::close(slow);
  }
  {
    SCOPED_TRACE("a whole request after a slow start is still answered");
    const int late = connectTo();
    (void)::send(late, "{\"command\":", 11, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    (void)::send(late, "\"status\"}\n", 11, MSG_NOSIGNAL);
    pollfd wait{late, POLLIN, 0};
    ASSERT_GT(::poll(&wait, 1, 10'000), 0);
    char buffer[256];
    const ssize_t n = ::recv(late, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(QByteArray(buffer, n).startsWith("{"));
    EXPECT_FALSE(QByteArray(buffer, n).contains("no whole command"));
    ::close(late);
  }
}

TEST_F(ControlSocket, ASocketLeftByAKilledProgramIsReplacedAndAnythingElseIsLeftAlone) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  // A socket file nobody listens on any more.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath());
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  qputenv(kVariable, kControlSocketName);
  start();
  EXPECT_TRUE(sendControl(socketPath(), {{"command", "status"}}).has_value());

  // A plain file under the name is not the stand-in's to remove.
  const QString other = socketPath(QStringLiteral("not_a_socket"));
  QFile file(other);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("keep me");
  file.close();
  qputenv(kVariable, "not_a_socket");
  start();
  EXPECT_TRUE(S_ISREG(*modeOf(other)));
  EXPECT_FALSE(sendControl(other, {{"command", "status"}}).has_value());
}

// Each of the bank's commands, against an engine started as the demo starts it, does what it says.
TEST_F(ControlSocket, EachBankCommandReachesTheEngine) {
  qputenv(kVariable, kControlSocketName);
  repo_.reset();
  api_.reset();
  auto created = QCoro::waitFor(
      bridge::CorvexApi::create(demoStorageName(QStringLiteral("vokas")), std::nullopt));
  ASSERT_TRUE(created.has_value());
  api_ = std::move(*created);
  repo_ = std::make_unique<bridge::CorvexRepo>(*api_);
  const auto engineState = [] { return testing::standinControl({{"command", "engineState"}}); };
  // Started as the program starts it.
  bridge::CxSdkInitModel model = rododez::testing::testInitModel();
  // A long configuration text and a configuration block, as a real one: the listing below shortens
  // both.
  model.componentConfiguration =
      QStringLiteral(R"({"note":"%1"})").arg(QString(3000, QLatin1Char('x')));
  model.engineConfiguration = QByteArray("<sdk>") + QByteArray(200, ' ') + QByteArray("</sdk>");
  ASSERT_TRUE(testing::await(repo_->init(model)).has_value());

  const struct {
    QStringList arguments;
    std::function<bool(const QJsonObject& before, const QJsonObject& after)> effect;
  } cases[] = {
      {{"enrol-code", "BANK-0001"},
       [](const QJsonObject& before, const QJsonObject& after) {
         return !before.value("activationCodeSet").toBool() &&
                after.value("activationCodeSet").toBool();
       }},
      {{"login"},
       [](const QJsonObject& before, const QJsonObject& after) {
         return after.value("pendingTransactions").toInt() ==
                before.value("pendingTransactions").toInt() + 1;
       }},
      {{"payment", "Rent for March", "1250.00", "EUR"},
       [](const QJsonObject& before, const QJsonObject& after) {
         return after.value("pendingTransactions").toInt() ==
                before.value("pendingTransactions").toInt() + 1;
       }},
      {{"message", "Your card is on its way"},
       [](const QJsonObject& before, const QJsonObject& after) {
         return after.value("pendingDisplayMessages").toInt() ==
                before.value("pendingDisplayMessages").toInt() + 1;
       }},
      {{"offline"}, nullptr},
      {{"online"}, nullptr},
      {{"error", "7", "Something broke"}, nullptr},
      {{"update", "necessary"}, nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.arguments.join(' ').toStdString());
    const QJsonObject before = engineState();
    QProcess bank;
    bank.start(QStringLiteral(RODODEZ_SOURCE_DIR "/scripts/bank"), row.arguments);
    ASSERT_TRUE(bank.waitForFinished(20'000));
    EXPECT_EQ(bank.exitCode(), 0) << bank.readAllStandardError().toStdString();
    EXPECT_EQ(bank.readAllStandardOutput(), "done\n");
    if (row.effect) {
      EXPECT_TRUE(row.effect(before, engineState()));
    }
  }
  // The listing stays readable: byte fields (the engine configuration, certificates) as their size
  // and digest instead of runs of numbers, long texts (the configuration) cut.
  QProcess requests;
  requests.start(QStringLiteral(RODODEZ_SOURCE_DIR "/scripts/bank"), {"requests"});
  ASSERT_TRUE(requests.waitForFinished(20'000));
  EXPECT_EQ(requests.exitCode(), 0);
  const QStringList listed = QString::fromUtf8(requests.readAllStandardOutput()).split('\n');
  static const QRegularExpression numberRun(QStringLiteral(R"((\d+,){15}\d+)"));
  bool sawTable = false;
  bool sawBlock = false;
  for (const QString& line : listed) {
    SCOPED_TRACE(line.left(200).toStdString());
    EXPECT_LT(line.size(), 1500);
    EXPECT_FALSE(numberRun.match(line).hasMatch());
    sawTable = sawTable || line.contains(QStringLiteral("… (3011 characters)"));
    sawBlock = sawBlock || line.contains(QLatin1String("<211 bytes, sha256 "));
  }
  EXPECT_TRUE(sawTable) << "the long configuration text is listed, cut";
  EXPECT_TRUE(sawBlock) << "the configuration block is listed by size and digest";

  // The scripted update answers the next PIN login.
  const auto enrolled = testing::await(
      repo_->activateWithPinFlow(QStringLiteral("BANK-0001"), true, QStringLiteral("Demo-2468"),
                                 QStringLiteral("skelmar"), QStringLiteral("ANNA")));
  ASSERT_TRUE(enrolled.has_value());
  const auto login = testing::await(
      repo_->loginWithPin(QStringLiteral("Demo-2468").split(QString(), Qt::SkipEmptyParts),
                          QStringLiteral("skelmar"), QStringLiteral("ANNA")));
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(static_cast<int>(login->status), 8);
}

// Every command of the bank against the running demo of each variant: carried out where the
// variant shows it, and listed in that variant's help; refused with the reason where the variant
// would show nothing of it (exit status 1, nothing sent), and left out of its help.
TEST_F(ControlSocket, EveryBankCommandIsShownOrRefusedWithItsReasonInEachVariant) {
  const auto engineState = [] { return testing::standinControl({{"command", "engineState"}}); };
  const struct {
    QStringList arguments;
    const char* identityServerRefusal;  // nullptr: both variants show it
    bool incomplete = false;            // the first variant asks for the arguments
  } cases[] = {
      {{"enrol-code", "BANK-0001"}, "the identity-server variant takes no activation code"},
      {{"login"}, nullptr},
      {{"login", "Firefox on Linux, Chur"}, nullptr},
      {{"payment", "Rent for March", "1250.00", "EUR"}, nullptr},
      {{"message", "Your card is on its way"}, nullptr},
      {{"offline"}, "the identity-server variant does not show the engine's connection"},
      {{"online"}, "the identity-server variant does not show the engine's connection"},
      {{"update", "available"},
       "the identity-server variant does not take updates from the engine"},
      {{"update", "necessary"},
       "the identity-server variant does not take updates from the engine"},
      {{"error", "123"}, "the identity-server variant shows no runtime errors"},
      {{"error", "7", "Something broke"}, "the identity-server variant shows no runtime errors"},
      // Without their arguments the first variant finds them incomplete; the identity-server
      // variant gives its reason all the same.
      {{"update"}, "the identity-server variant does not take updates from the engine", true},
      {{"error"}, "the identity-server variant shows no runtime errors", true},
      {{"requests"}, nullptr},
      {{"help"}, nullptr},
  };
  for (const QString& variant : {QStringLiteral("vokas"), QStringLiteral("zephon")}) {
    SCOPED_TRACE(variant.toStdString());
    ASSERT_NO_FATAL_FAILURE(startDemoEngine(variant));
    const bool identityServer = variant == QLatin1String("zephon");
    const BankRun help = bank({QStringLiteral("help")});
    ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
    for (const auto& row : cases) {
      SCOPED_TRACE(row.arguments.join(' ').toStdString());
      const bool refused = identityServer && row.identityServerRefusal != nullptr;
      const QString& command = row.arguments.front();
      // The help lists a command (at the start of a line) only where it is shown.
      const bool listed =
          help.out.contains(QStringLiteral("\n  ") + command + QLatin1Char(' ')) ||
          (command == QLatin1String("online") && help.out.contains(QStringLiteral("| online")));
      EXPECT_EQ(listed, !refused) << help.out.toStdString();

      const QJsonObject before = engineState();
      const BankRun run = bank(row.arguments);
      if (!identityServer && row.incomplete) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("bank: unknown command or wrong arguments")))
            << run.err.toStdString();
        EXPECT_EQ(engineState(), before);
      } else if (refused) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("bank: ") + row.identityServerRefusal))
            << run.err.toStdString();
        EXPECT_EQ(engineState(), before) << "a refused command sends nothing";
      } else {
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (command == QLatin1String("requests")) {
          EXPECT_TRUE(run.out.contains(QLatin1String(". event 46 StartEvent: ")))
              << run.out.toStdString();
        } else if (command == QLatin1String("help")) {
          EXPECT_EQ(run.out, help.out);
        } else {
          EXPECT_EQ(run.out, "done\n");
        }
      }
    }
  }
}

// The bank's command says plainly when there is no program to talk to, or what it cannot do.
TEST_F(ControlSocket, TheBankCommandExplainsWhatItCannotDo) {
  const struct {
    QStringList arguments;
    const char* error;
  } cases[] = {
      {{"payment", "Rent"}, "no demo program is running: start one with ./scripts/run"},
      {{"--variant", "zephon", "payment", "Rent"}, "no demo program is running for zephon"},
      {{"--variant", "zephon", "offline"},
       "the identity-server variant does not show the engine's connection"},
      {{"--variant", "zephon", "online"},
       "the identity-server variant does not show the engine's connection"},
      {{"--variant", "zephon", "enrol-code", "BANK-0001"},
       "the identity-server variant takes no activation code"},
      {{"requests"}, "no demo program is running"},
      {{"paymentx", "Rent"}, "unknown command or wrong arguments: paymentx Rent"},
      {{"payment"}, "unknown command or wrong arguments: payment"},
      {{"error", "abc"}, "the error code must be a number"},
      {{"update", "soon"}, "unknown command or wrong arguments"},
      {{"--variant", "zephon", "update", "available"},
       "looks for them in the identity server's app-settings document"},
      {{"--variant", "zephon", "error", "123"},
       "the identity-server variant shows no runtime errors"},
      // Refused with the reason whatever the arguments: no usage complaint about a command the
      // variant never takes.
      {{"--variant", "zephon", "update"},
       "looks for them in the identity server's app-settings document"},
      {{"--variant", "zephon", "error"}, "the identity-server variant shows no runtime errors"},
      {{"--variant", "zephon", "enrol-code"},
       "the identity-server variant takes no activation code"},
      {{"--variant", "other", "online"}, "the variant is vokas or zephon"},
      {{"payment", "Rent", "abc"}, "the amount must be digits with an optional decimal point"},
      {{"payment", "Rent", ""}, "the amount must be digits"},
      {{"payment", "Rent", "1e3"}, "the amount must be digits"},
      {{"payment", "Rent", "-5"}, "the amount must be digits"},
      {{"payment", "Rent", "12.", "CHF"}, "the amount must be digits"},
      {{"payment", "Rent", "12.50", "chf"}, "the currency must be three capital letters"},
      // The limits, named with what passed them.
      {{"payment", "Rent", "1234567890123456"},
       "the amount has at most 15 digits before the decimal point (\"1234567890123456\" has 16)"},
      {{"payment", "Rent", "1.1234567"},
       "the amount has at most 6 decimal places (\"1.1234567\" has 7)"},
      // Inside the limits: the amount is taken, and only the missing program stops it.
      {{"payment", "Rent", "123456789012345.123456"}, "no demo program is running"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.arguments.join(' ').toStdString());
    QProcess bank;
    bank.start(QStringLiteral(RODODEZ_SOURCE_DIR "/scripts/bank"), row.arguments);
    ASSERT_TRUE(bank.waitForFinished(20'000));
    EXPECT_EQ(bank.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromLocal8Bit(bank.readAllStandardError()).contains(QLatin1String(row.error)));
  }
}

// Without a running demo the help gives each variant's commands; asked for one variant, only that
// variant's.
TEST_F(ControlSocket, TheBankHelpSaysWhatEachVariantShows) {
  const BankRun both = bank({QStringLiteral("help")});
  EXPECT_EQ(both.exitCode, 0);
  for (const char* said : {
           "No single demo is running: what each variant shows follows.",
           "The first variant (vokas) shows:",
           "The identity-server variant (zephon) shows:",
           "It shows nothing of enrol-code, offline, online, update, error: the bank refuses "
           "them and says why.",
           "up to 15 digits with up to 6 decimal places",
           "the next PIN login is answered with an available or a necessary update",
       }) {
    EXPECT_TRUE(both.out.simplified().contains(QString::fromLatin1(said).simplified())) << said;
  }
  const BankRun zephon = bank({QStringLiteral("--variant"), QStringLiteral("zephon"), "help"});
  EXPECT_EQ(zephon.exitCode, 0);
  EXPECT_TRUE(zephon.out.contains(QLatin1String("The identity-server variant (zephon) shows:")));
  EXPECT_FALSE(zephon.out.contains(QLatin1String("The first variant"))) << zephon.out.toStdString();
  const BankRun vokas = bank({QStringLiteral("--variant"), QStringLiteral("vokas"), "help"});
  EXPECT_EQ(vokas.exitCode, 0);
  EXPECT_TRUE(vokas.out.contains(QLatin1String("The first variant (vokas) shows:")));
  EXPECT_FALSE(vokas.out.contains(QLatin1String("identity-server"))) << vokas.out.toStdString();
  // Without a command the same help, as a mistake.
  EXPECT_EQ(bank({}).exitCode, 1);
}

// A second ./scripts/run of a variant that is already running stops at once with a clear message,
// before it builds or touches the running demo's folder, stored state or control socket.
TEST_F(ControlSocket, ASecondDemoOfTheSameVariantIsRefusedAndLeavesTheFirstAlone) {
  const QString storage = data_.filePath(QStringLiteral("SkelmarBankRododezDemo-vokas"));
  ASSERT_TRUE(QDir().mkpath(storage));
  QFile socketStandIn(storage + QStringLiteral("/standin_control.sock"));
  ASSERT_TRUE(socketStandIn.open(QIODevice::WriteOnly));
  socketStandIn.close();
  // The first demo holds its variant's lock for as long as it runs.
  const QByteArray lockPath =
      data_.filePath(QStringLiteral("SkelmarBankRododezDemo-vokas.lock")).toLocal8Bit();
  const int lock = ::open(lockPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  QTemporaryDir elsewhere;
  const QString buildDir = elsewhere.filePath(QStringLiteral("build"));
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("RODODEZ_BUILD_DIR"), buildDir);
  second.setProcessEnvironment(environment);
  second.start(QStringLiteral(RODODEZ_SOURCE_DIR "/scripts/run"), {"--variant", "vokas"});
  ASSERT_TRUE(second.waitForFinished(20'000));
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError())
                  .contains(QLatin1String("A demo of the vokas variant is already running")));
  EXPECT_TRUE(QFile::exists(storage + QStringLiteral("/standin_control.sock")));
  EXPECT_FALSE(QFile::exists(buildDir));
  ::close(lock);
}

// ./scripts/run keeps what the demo bank prints (its activation and one-time codes) in the demo's
// folder: the folder and that output are readable by their owner only, from their creation on,
// whatever the umask. The script runs here in a checkout of its own whose build steps do nothing
// and whose demo bank prints a code and waits, and whose program ends at once.
TEST_F(ControlSocket, ADemoRunKeepsTheDemoBanksOutputToItsOwner) {
  QTemporaryDir checkout;
  ASSERT_TRUE(checkout.isValid());
  const auto write = [&checkout](const QString& name, const QByteArray& content, bool program) {
    const QString path = checkout.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return false;
    file.close();
    return !program || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
  };
  QFile run(QStringLiteral(RODODEZ_SOURCE_DIR "/scripts/run"));
  ASSERT_TRUE(run.open(QIODevice::ReadOnly));
  ASSERT_TRUE(write(QStringLiteral("scripts/run"), run.readAll(), true));
  ASSERT_TRUE(write(QStringLiteral("scripts/install-deps"), "#!/bin/sh\nexit 0\n", true));
  ASSERT_TRUE(write(QStringLiteral("scripts/build"), "#!/bin/sh\nexit 0\n", true));
  for (const char* file : {"rododez", "libqv_corvex_native.so", "librododez_network.so",
                           "rododez_html_parser", "assets/images/logo.png"}) {
    ASSERT_TRUE(write(QStringLiteral("build/bin/") + QLatin1String(file), "x", false));
  }
  // Called as "--variant V --archive FILE".
  ASSERT_TRUE(write(QStringLiteral("build/bin/rododez_demo_bank"),
                    "#!/usr/bin/env bash\n"
                    "mkdir -p \"$(dirname \"$4\")\" && printf x >\"$4\"\n"
                    "echo \"Archive written to $4\"\n"
                    "echo \"Enrol with the activation code KEEP-4711.\"\n"
                    "exec sleep 60\n",
                    true));
  ASSERT_TRUE(write(QStringLiteral("build/bin/rododez_demo_trust"), "#!/bin/sh\nexit 0\n", true));

  QProcess script;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("RODODEZ_BUILD_DIR"), QStringLiteral("build"));
  script.setProcessEnvironment(environment);
  script.start(QStringLiteral("bash"),
               {QStringLiteral("-c"), QStringLiteral("umask 022 && exec \"$0\" --variant vokas"),
                checkout.filePath(QStringLiteral("scripts/run"))});
  ASSERT_TRUE(script.waitForFinished(60'000));
  ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

  const QString demo = checkout.filePath(QStringLiteral("build/demo/vokas"));
  QFile log(demo + QStringLiteral("/demo_bank.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("KEEP-4711"));
  ASSERT_TRUE(modeOf(log.fileName()).has_value());
  EXPECT_EQ(*modeOf(log.fileName()) & 0777, 0600u);
  EXPECT_EQ(*modeOf(demo) & 0777, 0700u);
}

}  // namespace
}  // namespace rododez::demo
