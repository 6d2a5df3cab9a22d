// rododez_demo_bank: the bank's servers on this machine, so a person can try the program by hand.
//
//   rododez_demo_bank --variant vokas|zephon --archive FILE
//
// It serves the onboarding (vokas) or the identity server (zephon) over HTTPS on 127.0.0.1, with a
// certificate authority kept in the user's data folder (owner-only; limited to 127.0.0.1 and
// localhost, and made anew every few days), packs an asset archive whose server addresses point at
// it into FILE, then waits for the program's stand-in engine to open its control socket, makes the
// engine trust the authority and accept the demo's activation code, and prints what a person needs.
// It serves until it is stopped, or until the process that started it ends.
//
// A bank belongs to one demo run: ./scripts/run holds the variant's run lock and hands it down to
// the bank it starts. A bank started by hand while a run holds the lock stops at once and touches
// nothing of that run (its archive, its engine); otherwise it takes the lock itself.
//
// The management-server variant also serves an update installer, and tells the engine its address
// and digest, so that `./scripts/bank update available|necessary` leads to the real update prompt
// and a verified download. The identity server keeps the PINs its customers change, as digests, in
// the demo's storage folder, so a changed PIN holds across runs.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control_client.h"
#include "fakes/fake_idp_server.h"
#include "fakes/fake_onboarding_server.h"
#include "fakes/https_test_server.h"
#include "fakes/standin_client.h"

namespace {

using rododez::demo::controlSocketPath;
using rododez::demo::demoStorageName;
using rododez::demo::runLockPath;
using rododez::demo::sendControl;

// The authority lives a few days: long enough for a demo, and a copy of it that strays is of no
// use for long. It is made afresh once less than kAuthorityDaysLeft days of it remain, so a demo
// started on it has at least that long.
constexpr int kAuthorityDays = 3;
constexpr int kAuthorityDaysLeft = 2;
// Where the update installer is served, and how long until an announced update becomes necessary.
constexpr auto kInstallerPath = "/updates/RododezSetup.exe";
constexpr int kUpdateDeadlineSeconds = 7 * 24 * 3600;
constexpr qsizetype kInstallerBytes = 256 * 1024;
constexpr auto kClientData = "demo-client-data";
constexpr auto kClientId = "rododez-desktop";

void say(const QString& text) {
  std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void fail(const QString& text) {
  std::fputs(("rododez_demo_bank: " + text + "\n").toLocal8Bit().constData(), stderr);
  std::exit(1);
}

bool writeOwnerOnly(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // Restricted before anything is written, so the key is never readable by others.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return file.write(bytes) == bytes.size() && file.flush();
}

// Whether the authority kept from earlier runs may serve this one: readable, limited to this
// machine's names, and with time enough left. One from before the authority was limited is made
// anew.
bool keptAuthorityFits(const QByteArray& certPem) {
  const auto terms = rododez::testing::TestCertificates::authorityTerms(certPem);
  return terms && terms->nameConstraintsCritical && !terms->permittedNames.isEmpty() &&
         QDateTime::currentDateTimeUtc().addDays(kAuthorityDaysLeft) < terms->notAfter;
}

// The authority of earlier runs, or a new one; the folder and both files are the owner's only.
void useKeptAuthority() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString folder = QDir(data).filePath(QStringLiteral("rododez-demo-bank"));
  if (!QDir().mkpath(folder)) fail(QStringLiteral("cannot create ") + folder);
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString certPath = QDir(folder).filePath(QStringLiteral("authority.pem"));
  const QString keyPath = QDir(folder).filePath(QStringLiteral("authority_key.pem"));
  QFile cert(certPath);
  QFile key(keyPath);
  if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
    const QByteArray certPem = cert.readAll();
    if (keptAuthorityFits(certPem)) {
      rododez::testing::TestCertificates::useAuthority(certPem, key.readAll());
      return;
    }
  }
  const bool renewed = cert.exists();
  const auto [certPem, keyPem] = rododez::testing::TestCertificates::makeAuthority(kAuthorityDays);
  if (!writeOwnerOnly(keyPath, keyPem) || !writeOwnerOnly(certPath, certPem)) {
    fail(QStringLiteral("cannot write the authority into ") + folder);
  }
  say((renewed ? QStringLiteral("Made the demo bank's certificate authority anew in ")
               : QStringLiteral("Made the demo bank's certificate authority in ")) +
      folder);
  rododez::testing::TestCertificates::useAuthority(certPem, keyPem);
}

QJsonObject readJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read ") + path);
  return QJsonDocument::fromJson(file.readAll()).object();
}

void writeJson(const QString& path, const QJsonObject& object) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(QJsonDocument(object).toJson()) < 0) {
    fail(QStringLiteral("cannot write ") + path);
  }
}

void copyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(source, target)) fail(QStringLiteral("cannot copy ") + source);
  }
}

// A code that is easy to type: four letters, a dash and four digits.
QString newActivationCode() {
  auto* random = QRandomGenerator::system();
  QString code;
  for (int i = 0; i < 4; ++i) code += QLatin1Char(static_cast<char>('A' + random->bounded(26)));
  code += QLatin1Char('-');
  for (int i = 0; i < 4; ++i) code += QLatin1Char(static_cast<char>('0' + random->bounded(10)));
  return code;
}

// The demo's installer: a Windows program in name only (Linux cannot start it), large enough for
// the download's progress to show.
QByteArray demoInstaller() {
  QByteArray installer("MZ");
  const QByteArray line(
      "Skelmar Bank Rododez demo installer: downloaded and checked, never run.\n");
  while (installer.size() < kInstallerBytes) installer += line;
  installer.truncate(kInstallerBytes);
  return installer;
}

// The PINs the identity server's customers changed, so that a changed PIN holds in the next run
// as it would at a real bank. Kept as salted PBKDF2-HMAC-SHA256 digests (a customer may choose a
// PIN they use elsewhere), owner-only, in the demo's storage folder: removing that folder to start
// from scratch forgets them too.
class KeptPins {
 public:
  static constexpr int kIterations = 100'000;

  explicit KeptPins(QString path) : path_(std::move(path)) {}

  // The digests of earlier runs; false when the file is there but unreadable.
  bool load() {
    QFile file(path_);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) return false;
    std::scoped_lock lock(mutex_);
    pins_ = document.object().value(QStringLiteral("pins")).toObject();
    return true;
  }

  [[nodiscard]] const QString& path() const { return path_; }

  [[nodiscard]] bool keepsPinOf(const QString& email) const {
    std::scoped_lock lock(mutex_);
    return pins_.contains(email);
  }

  // Nothing when no PIN of the account is kept.
  [[nodiscard]] std::optional<bool> matches(const QString& email, const QString& pin) const {
    QJsonObject kept;
    {
      std::scoped_lock lock(mutex_);
      if (!pins_.contains(email)) return std::nullopt;
      kept = pins_.value(email).toObject();
    }
    const QByteArray salt = QByteArray::fromBase64(kept.value("salt").toString().toLatin1());
    const QByteArray digest = QByteArray::fromBase64(kept.value("digest").toString().toLatin1());
    const int iterations = kept.value("iterations").toInt();
    if (salt.isEmpty() || digest.size() != kDigestBytes || iterations <= 0) return false;
    const std::optional<QByteArray> candidate = derive(pin, salt, iterations);
    return candidate && CRYPTO_memcmp(candidate->constData(), digest.constData(),
                                      static_cast<std::size_t>(kDigestBytes)) == 0;
  }

  // Written to the file before it counts; false when it could not be.
  bool keep(const QString& email, const QString& pin) {
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return false;
    const std::optional<QByteArray> digest = derive(pin, salt, kIterations);
    if (!digest) return false;
    std::scoped_lock lock(mutex_);
    QJsonObject pins = pins_;
    pins.insert(email, QJsonObject{{"salt", QString::fromLatin1(salt.toBase64())},
                                   {"digest", QString::fromLatin1(digest->toBase64())},
                                   {"iterations", kIterations}});
    const QString folder = QFileInfo(path_).path();
    if (!QFileInfo(folder).isDir()) {
      if (!QDir().mkpath(folder)) return false;
      QFile::setPermissions(
          folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(QJsonObject{{"pins", pins}}).toJson());
    if (!file.commit()) return false;
    pins_ = pins;
    return true;
  }

 private:
  static constexpr int kSaltBytes = 16;
  static constexpr int kDigestBytes = 32;

  static std::optional<QByteArray> derive(const QString& pin, const QByteArray& salt,
                                          int iterations) {
    const QByteArray text = pin.toUtf8();
    QByteArray out(kDigestBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(text.constData(), static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kDigestBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1) {
      return std::nullopt;
    }
    return out;
  }

  QString path_;
  mutable std::mutex mutex_;
  QJsonObject pins_;  // e-mail address -> salt, digest and iterations
};

enum class RunLock { inherited, taken, heldByAnotherRun, unusable };

// The variant's run lock: inherited from the run that started this bank (one of its open files is
// the lock file, and the lock is held through it), or taken here when no run holds it.
RunLock takeRunLock(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat lockFile {};
  if (::stat(name.constData(), &lockFile) == 0) {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System)) {
      bool number = false;
      const int fd = entry.toInt(&number);
      struct stat open {};
      if (!number || ::fstat(fd, &open) != 0 || open.st_dev != lockFile.st_dev ||
          open.st_ino != lockFile.st_ino) {
        continue;
      }
      // Succeeds at once when this descriptor's open file is the one holding the lock.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return RunLock::inherited;
    }
  }
  QDir().mkpath(QFileInfo(path).path());
  // Kept open for the bank's whole life: the lock goes when the bank ends.
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return RunLock::unusable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return RunLock::taken;
  ::close(fd);
  return RunLock::heldByAnotherRun;
}

struct Bank {
  QString variant;
  QString archive;
  QString socketPath;
  QString activationCode;
  std::unique_ptr<rododez::testing::FakeOnboardingServer> onboarding;
  std::unique_ptr<rododez::testing::FakeIdpServer> idp;
  // The PINs the identity server's customers changed (zephon).
  std::unique_ptr<KeptPins> keptPins;
  // The update installer (management-server variant) and its SHA-256 digest.
  std::unique_ptr<rododez::testing::HttpsTestServer> updates;
  QByteArray installerDigest;
  bool connected = false;
  bool told = false;  // what to do has been printed
};

// The variant's configuration with the servers pointed at this bank, packed like the build does.
void packArchive(const Bank& bank) {
  const QString assets = QStringLiteral(RODODEZ_ASSETS_SOURCE_DIR);
  QTemporaryDir overlay;
  if (!overlay.isValid()) fail(QStringLiteral("cannot make a temporary folder"));
  copyTree(assets + QStringLiteral("/config/") + bank.variant, overlay.path());

  const QString featurePath = overlay.filePath(QStringLiteral("feature_config.json"));
  QJsonObject feature = readJson(featurePath);
  feature.insert(QStringLiteral("localStorageDir"), demoStorageName(bank.variant));
  feature.insert(QStringLiteral("logsStorageDir"),
                 demoStorageName(bank.variant) + QStringLiteral("Logs"));
  if (bank.onboarding) {
    QJsonObject trl = feature.value(QStringLiteral("trlConfig")).toObject();
    trl.insert(QStringLiteral("trlUrl"), bank.onboarding->startUrlTemplate());
    feature.insert(QStringLiteral("trlConfig"), trl);
  }
  writeJson(featurePath, feature);
  if (bank.idp) {
    const QString server = overlay.filePath(QStringLiteral("skelmar_zephon"));
    writeJson(server + QStringLiteral("/headless_v2_config.json"),
              QJsonDocument::fromJson(bank.idp->configJson().toUtf8()).object());
    QJsonObject cx = readJson(server + QStringLiteral("/cx_config.json"));
    QJsonObject iam = cx.value(QStringLiteral("iam")).toObject();
    iam.insert(QStringLiteral("serverUrl"),
               bank.idp->origin() + QStringLiteral("/auth/realms/halvorn"));
    cx.insert(QStringLiteral("iam"), iam);
    writeJson(server + QStringLiteral("/cx_config.json"), cx);
  }

  QDir().mkpath(QFileInfo(bank.archive).path());
  QProcess pack;
  pack.setProcessChannelMode(QProcess::ForwardedChannels);
  pack.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pack_assets"),
             {QStringLiteral("--key-file"), QStringLiteral(RODODEZ_ASSET_KEY_FILE_PATH),
              QStringLiteral("--output"), bank.archive, QStringLiteral("--add"),
              assets + QStringLiteral("/images"), QStringLiteral("assets"), QStringLiteral("--add"),
              assets + QStringLiteral("/config/shared"), QStringLiteral("assets/nyx_sdk_config"),
              QStringLiteral("--add"), overlay.path(), QStringLiteral("assets/nyx_sdk_config")});
  if (!pack.waitForFinished(60'000) || pack.exitStatus() != QProcess::NormalExit ||
      pack.exitCode() != 0) {
    fail(QStringLiteral("packing the archive failed"));
  }
}

// `enrolled`: the users the engine already holds from an earlier run, as "tenant/user".
void printWhatToDo(const Bank& bank, const QStringList& enrolled) {
  say(QStringLiteral("The demo bank is connected to the program (%1 variant).").arg(bank.variant));
  if (bank.variant == QLatin1String("vokas") && !enrolled.isEmpty()) {
    say(QStringLiteral("  Enrolled from an earlier run: %1.")
            .arg(enrolled.join(QStringLiteral(", "))));
    say(QStringLiteral("  Log in with the PIN you chose then, or add another user from the login"));
    say(QStringLiteral("  screen's user list with the activation code %1.")
            .arg(bank.activationCode));
    say(QStringLiteral("  To start from scratch, close the program and remove %1.")
            .arg(QFileInfo(bank.socketPath).path()));
  } else if (bank.variant == QLatin1String("zephon")) {
    const auto account = bank.idp->account(QStringLiteral("anna.muster@example.com"));
    if (bank.keptPins->keepsPinOf(account->email)) {
      say(QStringLiteral("  Log in with the e-mail address %1 and the PIN you changed it to,")
              .arg(account->email));
    } else {
      say(QStringLiteral("  Log in with the e-mail address %1 and the PIN %2,")
              .arg(account->email, account->pin));
    }
    say(QStringLiteral("  then the one-time code %1.").arg(bank.idp->options().otp));
  } else {
    say(QStringLiteral("  Enrol with any user name (for example DEMO) and the activation code %1,")
            .arg(bank.activationCode));
    say(QStringLiteral(
        "  or follow the activation screen's onboarding link: it gives you the same code."));
    say(QStringLiteral("  Then choose a PIN of 8 or more characters, for example Demo-2468."));
  }
  say(QStringLiteral("  Once on the dashboard, act as the bank from another terminal:"));
  say(QStringLiteral("    ./scripts/bank payment \"Rent for March\"    then accept or decline it"));
  say(QStringLiteral("    ./scripts/bank requests                     what the engine received"));
  say(QStringLiteral("    ./scripts/bank help                         every command"));
  say(QStringLiteral("ready"));
}

// Makes the engine trust this bank and accept its code; again after the engine starts afresh.
void setUpEngine(Bank& bank) {
  const auto state = sendControl(bank.socketPath, {{"command", "engineState"}});
  if (!state) return;  // not (yet) running
  if (bank.connected && bank.told && state->value("activationCodeSet").toBool()) return;
  const auto send = [&bank](const QJsonObject& command) {
    (void)sendControl(bank.socketPath, command);
  };
  send({{"command", "setTrustedCa"},
        {"pem", QString::fromLatin1(rododez::testing::TestCertificates::shared().caPem)}});
  send({{"command", "setActivationCode"}, {"code", bank.activationCode}});
  if (bank.idp)
    send({{"command", "setClientData"}, {"clientData", kClientData}, {"clientId", kClientId}});
  // What the engine answers when the program asks for an announced update.
  if (bank.updates) {
    send({{"command", "setUpdateInformation"},
          {"downloadUrl", bank.updates->origin() + QLatin1String(kInstallerPath)},
          {"digest", QString::fromLatin1(bank.installerDigest.toHex())},
          {"remainingSeconds", kUpdateDeadlineSeconds}});
  }
  bank.connected = true;
  // The users of an earlier run are known once the engine has started.
  if (!bank.told && state->value("started").toBool()) {
    bank.told = true;
    QStringList enrolled;
    for (const auto& user : state->value("users").toArray()) {
      enrolled.append(user.toObject().value("tenantId").toString() + QLatin1Char('/') +
                      user.toObject().value("userId").toString());
    }
    printWhatToDo(bank, enrolled);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  Bank bank;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--variant"))
      bank.variant = args[i + 1];
    else if (args[i] == QLatin1String("--archive"))
      bank.archive = args[i + 1];
    else
      fail(QStringLiteral("unknown option ") + args[i]);
  }
  if ((bank.variant != QLatin1String("vokas") && bank.variant != QLatin1String("zephon")) ||
      bank.archive.isEmpty() || args.size() % 2 == 0) {
    fail(QStringLiteral("usage: rododez_demo_bank --variant vokas|zephon --archive FILE"));
  }
  // Stops with the process that started it (./scripts/run, however that ends).
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) return 1;  // it ended before the request took hold
  switch (takeRunLock(runLockPath(bank.variant))) {
    case RunLock::inherited:
    case RunLock::taken: break;
    case RunLock::heldByAnotherRun:
      fail(QStringLiteral(
               "a demo of the %1 variant is running with a demo bank of its own; this one would "
               "rewrite its archive. Use that demo (./scripts/bank acts as its bank), or close it "
               "and start ./scripts/run again.")
               .arg(bank.variant));
    case RunLock::unusable:
      fail(QStringLiteral("cannot open the run lock ") + runLockPath(bank.variant));
  }
  bank.socketPath = controlSocketPath(bank.variant);
  bank.activationCode = newActivationCode();
  useKeptAuthority();
  // The fakes tell the engine about the codes they issue: through the program's control socket.
  rododez::testing::routeStandinControl([path = bank.socketPath](const QJsonObject& command) {
    const auto answer = sendControl(path, command);
    return answer ? *answer : QJsonObject{{"ok", false}, {"error", answer.error()}};
  });

  if (bank.variant == QLatin1String("zephon")) {
    bank.idp = std::make_unique<rododez::testing::FakeIdpServer>();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    bank.keptPins =
        std::make_unique<KeptPins>(QDir(QDir(data).filePath(demoStorageName(bank.variant)))
                                       .filePath(QStringLiteral("demo_identity_server.json")));
    if (!bank.keptPins->load()) {
      fail(QStringLiteral("cannot read the PINs kept in %1; remove it to go back to the demo's "
                          "first PINs")
               .arg(bank.keptPins->path()));
    }
    bank.idp->setPinKeeper({[pins = bank.keptPins.get()](const QString& email, const QString& pin) {
                              return pins->matches(email, pin);
                            },
                            [pins = bank.keptPins.get()](const QString& email, const QString& pin) {
                              const bool kept = pins->keep(email, pin);
                              if (!kept)
                                say(QStringLiteral("Could not keep the new PIN in ") +
                                    pins->path());
                              return kept;
                            }});
    bank.idp->start();
    say(QStringLiteral("Identity server: ") + bank.idp->origin());
  } else {
    bank.onboarding = std::make_unique<rododez::testing::FakeOnboardingServer>();
    auto switches = bank.onboarding->switches();
    switches.branch = rododez::testing::FakeOnboardingServer::Branch::direct;
    switches.activationCode = bank.activationCode;
    bank.onboarding->setSwitches(switches);
    say(QStringLiteral("Onboarding server: ") +
        bank.onboarding->startUrl(QStringLiteral("skelmar")));
    const QByteArray installer = demoInstaller();
    bank.installerDigest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256);
    bank.updates = std::make_unique<rododez::testing::HttpsTestServer>();
    bank.updates->routes().Get(
        kInstallerPath, [installer](const httplib::Request&, httplib::Response& response) {
          response.set_content(installer.toStdString(), "application/octet-stream");
          // On the server's thread; whole lines, so nothing interleaves with the main thread's.
          say(QStringLiteral("The program downloaded the update installer (%1 bytes).")
                  .arg(installer.size()));
        });
    bank.updates->start();
    say(QStringLiteral("Update installer: ") + bank.updates->origin() +
        QLatin1String(kInstallerPath));
  }
  packArchive(bank);
  say(QStringLiteral("Archive written to ") + bank.archive);
  say(QStringLiteral("Waiting for the program..."));

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&bank, &poll] {
    setUpEngine(bank);
    poll.setInterval(bank.told ? 2000 : 100);
  });
  poll.start(100);
  return QCoreApplication::exec();
}
