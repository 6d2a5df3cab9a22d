#include "standin_storage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <sys/stat.h>

#include <cerrno>

namespace standin {
namespace {

constexpr const char* kStateFileName = "standin_engine_state.json";
constexpr int kStateVersion = 1;

}  // namespace

std::expected<std::optional<QString>, QString> resolveStorageFolder(const QString& engineText) {
  if (engineText.isEmpty()) return std::optional<QString>();
  QString base;
  QString rest;
  const auto split = [&engineText, &rest](const QString& placeholder) {
    if (!engineText.startsWith(placeholder)) return false;
    const QString after = engineText.mid(placeholder.size());
    if (after.isEmpty() ||
        (after.front() != QLatin1Char('\\') && after.front() != QLatin1Char('/'))) {
      return false;
    }
    rest = after.mid(1);
    return true;
  };
  if (split(QStringLiteral("%AppData%"))) {
    base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  } else if (split(QStringLiteral("%Temp%"))) {
    base = QDir::tempPath();
  } else {
    return std::unexpected(QStringLiteral("the folder must lie under %AppData% or %Temp%"));
  }
  if (base.isEmpty()) return std::unexpected(QStringLiteral("no base folder for the placeholder"));
  if (rest.isEmpty()) return std::unexpected(QStringLiteral("no folder name"));
  if (rest.front() == QLatin1Char('\\') || rest.front() == QLatin1Char('/') ||
      rest.contains(QLatin1Char(':'))) {
    return std::unexpected(QStringLiteral("an absolute folder name is not allowed"));
  }
  // Either slash separates folder names, so both become "/" before the split: a regular expression
  // here would bring the expression compiler's pages into memory at start-up for the whole run.
  QString slashed = rest;
  slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList parts;
  for (const QString& part : slashed.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      return std::unexpected(QStringLiteral("the folder name must not leave its base folder"));
    }
    parts.append(part);
  }
  if (parts.isEmpty()) return std::unexpected(QStringLiteral("no folder name"));
  return std::optional<QString>(
      QDir::cleanPath(base + QLatin1Char('/') + parts.join(QLatin1Char('/'))));
}

namespace {

// Far above what the stand-in writes (a handful of attempts, a lock end in milliseconds since
// 1970), far below what would stall it or overflow. A hash with fewer iterations than the
// stand-in uses was not written by it and would make the PIN cheap to guess.
constexpr double kMinIterations = kPinHashIterations;
constexpr double kMaxIterations = 10'000'000;
constexpr double kMaxFailedAttempts = 1'000'000;
constexpr double kMaxLockEndMs = 253'402'300'800'000;  // the year 10000

}  // namespace

QString stateFilePath(const QString& folder) {
  return folder + QLatin1Char('/') + QLatin1String(kStateFileName);
}

QString propertyKey(int owner, const QString& name) {
  return QString::number(owner) + QLatin1Char('/') + name;
}

bool isSecretProperty(const QString& name) { return name == QLatin1String("QV.fcmQrCodeNonce"); }

std::expected<PersistentState, QString> loadState(const QString& folder) {
  PersistentState state;
  QFile file(stateFilePath(folder));
  // Only a file that is not there is an empty state. A folder that cannot be searched (no rights,
  // not a folder, a loop of links) may hold every enrolled user: starting empty would take
  // enrolments that vanish, and bring the old users back, once the folder can be read again.
  struct stat info {};
  if (::stat(QFile::encodeName(file.fileName()).constData(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) return state;
    return std::unexpected(QStringLiteral("cannot look for the state file: ") +
                           qt_error_string(error));
  }
  const auto tooLarge = [] {
    return std::unexpected(
        QStringLiteral("the state file is larger than %1 bytes").arg(kMaxStateFileBytes));
  };
  // Refused by its size before it is read: reading it whole would take that much memory.
  if (info.st_size > kMaxStateFileBytes) return tooLarge();
  if (!file.open(QIODevice::ReadOnly))
    return std::unexpected(QStringLiteral("cannot read the state file"));
  // A file that grew since, or one whose size says nothing (a device), is read no further than the
  // bound either.
  const QByteArray content = file.read(kMaxStateFileBytes + 1);
  if (content.size() > kMaxStateFileBytes) return tooLarge();
  const QJsonDocument document = QJsonDocument::fromJson(content);
  if (!document.isObject() || document.object().value("version").toInt() != kStateVersion) {
    return std::unexpected(QStringLiteral("the state file is not readable"));
  }
  const QJsonObject root = document.object();
  for (const auto& value : root.value("users").toArray()) {
    const QJsonObject object = value.toObject();
    EnrolledUser user;
    user.tenantId = object.value("tenantId").toString();
    user.userId = object.value("userId").toString();
    // A user without a PIN here has none of the three; one with any of them has a PIN hash,
    // checked in full.
    if (object.contains("salt") || object.contains("hash") || object.contains("iterations")) {
      user.pin.salt = QByteArray::fromBase64(object.value("salt").toString().toLatin1());
      user.pin.hash = QByteArray::fromBase64(object.value("hash").toString().toLatin1());
      // Values from the file are bounded before use: a huge iteration count would stall every
      // login, and a lock end beyond what a 64-bit count of milliseconds holds cannot be
      // converted.
      const double iterations = object.value("iterations").toDouble();
      if (!(iterations >= kMinIterations && iterations <= kMaxIterations)) {
        return std::unexpected(
            QStringLiteral("the state file holds an iteration count out of range"));
      }
      user.pin.iterations = static_cast<int>(iterations);
    }
    const double failed = object.value("failedAttempts").toDouble();
    if (!(failed >= 0 && failed <= kMaxFailedAttempts)) {
      return std::unexpected(QStringLiteral("the state file holds an attempt count out of range"));
    }
    user.failedAttempts = static_cast<int>(failed);
    const double lockedUntil = object.value("lockedUntilMs").toDouble();
    if (!(lockedUntil >= 0 && lockedUntil <= kMaxLockEndMs)) {
      return std::unexpected(QStringLiteral("the state file holds a lock time out of range"));
    }
    user.lockedUntilMs = static_cast<qint64>(lockedUntil);
    state.users.append(user);
  }
  const QJsonObject entries = root.value("dataEntries").toObject();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    state.dataEntries.insert(it.key(), it.value().toString());
  }
  for (const auto& value : root.value("properties").toArray()) {
    const QJsonObject object = value.toObject();
    StoredProperty property;
    property.name = object.value("name").toString();
    property.owner = object.value("owner").toInt();
    property.type = object.value("type").toInt();
    property.value = QByteArray::fromBase64(object.value("value").toString().toLatin1());
    // An older file may hold one; it is not taken up again.
    if (isSecretProperty(property.name)) continue;
    state.properties.insert(propertyKey(property.owner, property.name), property);
  }
  return state;
}

std::expected<void, QString> saveState(const QString& folder, const PersistentState& state) {
  QDir dir(folder);
  if (!dir.exists()) {
    if (!QDir().mkpath(folder))
      return std::unexpected(QStringLiteral("cannot create the storage folder"));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QJsonArray users;
  for (const EnrolledUser& user : state.users) {
    QJsonObject record{{"tenantId", user.tenantId},
                       {"userId", user.userId},
                       {"failedAttempts", user.failedAttempts},
                       {"lockedUntilMs", static_cast<double>(user.lockedUntilMs)}};
    if (user.pin.iterations != 0) {
      record.insert("salt", QString::fromLatin1(user.pin.salt.toBase64()));
      record.insert("hash", QString::fromLatin1(user.pin.hash.toBase64()));
      record.insert("iterations", user.pin.iterations);
    }
    users.append(record);
  }
  QJsonObject entries;
  for (auto it = state.dataEntries.begin(); it != state.dataEntries.end(); ++it) {
    entries.insert(it.key(), it.value());
  }
  QJsonArray properties;
  for (const StoredProperty& property : state.properties) {
    if (isSecretProperty(property.name)) continue;
    properties.append(QJsonObject{{"name", property.name},
                                  {"owner", property.owner},
                                  {"type", property.type},
                                  {"value", QString::fromLatin1(property.value.toBase64())}});
  }
  const QJsonObject root{{"version", kStateVersion},
                         {"users", users},
                         {"dataEntries", entries},
                         {"properties", properties}};
  const QByteArray content = QJsonDocument(root).toJson(QJsonDocument::Indented);
  if (content.size() > kMaxStateFileBytes) {
    return std::unexpected(
        QStringLiteral("the engine state would be larger than %1 bytes").arg(kMaxStateFileBytes));
  }
  // The new file replaces the old one only once every byte of it is written: a short write or a
  // failed flush (a full disk) is not seen by the commit, which would put the cut file in place
  // of the last good one and lose every enrolled user.
  QSaveFile file(stateFilePath(folder));
  if (!file.open(QIODevice::WriteOnly)) {
    return std::unexpected(QStringLiteral("cannot write the state file: ") + file.errorString());
  }
  const auto failed = [&file](const QString& what) {
    const QString reason = what + QStringLiteral(": ") + file.errorString();
    file.cancelWriting();  // the unfinished copy goes with `file`; the old file stays
    return std::unexpected(reason);
  };
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    return failed(QStringLiteral("cannot make the state file private"));
  }
  if (file.write(content) != content.size() || !file.flush()) {
    return failed(QStringLiteral("cannot write the state file"));
  }
  if (!file.commit()) {
    return std::unexpected(QStringLiteral("cannot write the state file: ") + file.errorString());
  }
  return {};
}

}  // namespace standin
