#pragma once
// The stand-in's other services: engine properties, pushed transactions and display messages,
// identity tokens, HTTP requests performed for the program, and update information. Run on the
// reply thread, from the account engine's dispatch (so scripts and the on/off switch apply).

#include "standin_storage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace standin {

struct Outbox;

// Whether replies carry every scalar, defaults included. Off, the default, they are written as a
// standard FlatBuffers builder writes them: a scalar equal to its default (a success status 0, a
// false flag) is left out, which is how a real engine's replies arrive. Only tests of that
// difference switch it on.
[[nodiscard]] bool forcesDefaults();
void setForcesDefaults(bool force);

// What a service needs of the account engine for one request or command.
struct ServiceHost {
  const Outbox& outbox;
  PersistentState& state;
  // Makes the given state the engine's once it is saved; false (nothing changed) when it cannot be.
  std::function<bool(PersistentState)> commit;
  qint64 nowMs;
};

class ServiceEngine {
 public:
  [[nodiscard]] static bool handles(std::int32_t eventId);

  // Answers one request. `scripted` is the status a script set for it, if any.
  void handle(ServiceHost& host, std::int32_t eventId, const QByteArray& bytes,
              std::optional<std::int64_t> requestPort, std::optional<std::int32_t> scripted);

  // Runs a control command of these services, or gives nothing for another command.
  std::optional<QJsonObject> runCommand(ServiceHost& host, const QString& name,
                                        const QJsonObject& command);

  // Adds this part's fields to the engineState answer.
  void describe(const PersistentState& state, QJsonObject& answer) const;

  // When the open transaction's time runs out (on the engine's clock), if one is open.
  [[nodiscard]] std::optional<qint64> transactionDeadlineMs() const;
  // Ends the open transaction with the expired result once its time has run out, as the engine
  // does when nobody answers.
  void expireOverdueTransaction(ServiceHost& host);
  // The text the next transaction or display message carries instead of its own (a hostile
  // engine's markup).
  void replaceNextText(const QString& text) { nextText_ = text; }
  // An engine restart forgets the open transaction; what was announced stays announced.
  void forgetOpenTransaction() { open_.reset(); }

 private:
  struct Transaction {
    QString text;
    std::int32_t timeout = 0;
  };
  struct OpenTransaction {
    QString text;
    qint64 deadlineMs = 0;
  };
  struct Claim {
    std::optional<QString> name;
    std::optional<QString> value;
  };
  struct UpdateInformation {
    std::int32_t status = 0;
    std::optional<QString> downloadUrl;
    std::optional<QString> informationUrl;
    std::int32_t updateType = 0;
    std::optional<QByteArray> digest;
    std::uint32_t remainingSeconds = 0;
  };

  void reply(ServiceHost& host, std::optional<std::int64_t> requestPort, std::int64_t eventId,
             const QByteArray& table);
  void getProperty(ServiceHost& host, const QByteArray& bytes, std::int64_t port,
                   std::optional<std::int32_t> scripted);
  void setProperty(ServiceHost& host, const QByteArray& bytes, std::int64_t port,
                   std::optional<std::int32_t> scripted);
  void startTransaction(ServiceHost& host, std::optional<std::int32_t> scripted);
  void startDisplayMessage(ServiceHost& host);
  void confirm(ServiceHost& host, const QByteArray& bytes, std::optional<std::int32_t> scripted);
  void endTransaction(ServiceHost& host, std::int32_t status);
  void httpRequest(ServiceHost& host, const QByteArray& bytes, std::int64_t port,
                   std::optional<std::int32_t> scripted);
  // The engine keeps the user whose identity-provider login it took a code for: the token's
  // subject, under the tenant the code was handed over for, without a PIN of its own (the
  // identity server keeps that). So the next start reports them and a login of theirs is a
  // subsequent one. False when the enrolment cannot be saved.
  [[nodiscard]] bool enrolSubject(ServiceHost& host, const QString& tenantId);

  std::deque<Transaction> pendingTransactions_;
  std::deque<QString> pendingMessages_;
  std::optional<OpenTransaction> open_;
  std::optional<QString> nextText_;
  int confirmations_ = 0;

  // Identity tokens: the codes a test registered (each accepted once), the signed-in tenant,
  // the claims and token handed out while signed in.
  QList<QByteArray> authCodes_;
  std::optional<QString> signedInTenant_;
  QByteArray token_;
  QList<Claim> claims_;
  std::optional<QString> clientData_ = QStringLiteral("standin-client-data");
  std::optional<QString> clientId_ = QStringLiteral("standin-client-id");
  int tokenCacheClears_ = 0;

  UpdateInformation update_;
  int httpRequests_ = 0;
};

}  // namespace standin
