#pragma once
// Where the stand-in keeps its state, and the state file itself.

#include "standin_pin.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

namespace standin {

// The folder text the program hands over ("%AppData%\name", "%Temp%\name" or empty) as a local
// folder: the placeholders become the XDG data folder and the temp folder. Empty gives no
// folder (state in memory only). A text without a placeholder, an absolute name, a drive, or a
// ".." step is refused with a reason.
std::expected<std::optional<QString>, QString> resolveStorageFolder(const QString& engineText);

struct EnrolledUser {
  QString tenantId;
  QString userId;
  // None (no iterations, no hash) for a user an identity-provider login enrolled: their PIN is
  // the identity server's, and no PIN given to this engine is theirs.
  PinHash pin;
  int failedAttempts = 0;
  qint64 lockedUntilMs = 0;
};

// An engine property: its value type and bytes. Properties are kept per owner and name.
struct StoredProperty {
  QString name;
  int owner = 0;
  int type = 0;
  QByteArray value;
};

struct PersistentState {
  QList<EnrolledUser> users;
  QMap<QString, QString> dataEntries;
  // Keyed by propertyKey(owner, name).
  QMap<QString, StoredProperty> properties;
};

QString propertyKey(int owner, const QString& name);

// Properties that carry a one-time secret (the login transaction number the dashboard hands
// over): kept in memory only, never written to the state file, and overwritten in the request
// record.
bool isSecretProperty(const QString& name);

// The largest state file the stand-in reads or writes. Its users, data entries and properties take
// a few kilobytes; a file far larger was not written by it, and is refused by its size before a
// byte of it is read, so a damaged or replaced file cannot take its size in memory.
inline constexpr qint64 kMaxStateFileBytes = qint64{4} * 1024 * 1024;

// The state file inside the storage folder.
QString stateFilePath(const QString& folder);

// Reads the state file; a missing file gives an empty state. A file above `kMaxStateFileBytes` is
// refused unread.
std::expected<PersistentState, QString> loadState(const QString& folder);

// Writes the state file atomically, readable by the owner only; a state that would take more than
// `kMaxStateFileBytes` is not written (the old file stays), since it could not be read again.
std::expected<void, QString> saveState(const QString& folder, const PersistentState& state);

}  // namespace standin
