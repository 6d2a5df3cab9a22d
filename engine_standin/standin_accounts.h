#pragma once
// The stand-in's account engine: start and restart, PIN login with attempt counting and a
// temporary lock, PIN change, activation and add-user, user removal, data entries and the
// notifications a test or a person asks for. Everything here runs on the reply thread.

#include "standin_services.h"
#include "standin_storage.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace standin {

// How the account engine reaches the host and the engine's log.
struct Outbox {
  std::function<bool(std::int64_t port, std::int64_t eventId, const QByteArray& table)> postEvent;
  std::function<bool(std::int64_t port, const QByteArray& utf8)> postText;
  std::function<std::optional<std::int64_t>()> replyPort;
  std::function<void(std::int32_t severity, const QString& message)> log;
};

// Whether a request with this scripted status is carried out (no script, or a status that stands
// in for success: 0, 1, 31, 42 and 43).
bool proceedsWith(std::optional<std::int32_t> scripted);

class AccountEngine {
 public:
  explicit AccountEngine(Outbox outbox) : outbox_(std::move(outbox)) {}

  // A new engine instance for this storage folder text: forgets everything in memory (settings
  // and scripts too) and reads the state the folder holds.
  void reset(const QString& storageFolderText);

  // True for the requests this engine answers.
  [[nodiscard]] static bool handles(std::int32_t eventId);

  // Answers one request; `requestPort` is set on the synchronous path. `bytes` is wiped after.
  void handle(std::int32_t eventId, QByteArray& bytes, std::optional<std::int64_t> requestPort);

  // Runs a control command of the account engine, or gives nothing for another command.
  std::optional<QJsonObject> runCommand(const QString& name, const QJsonObject& command);

  // How long until something falls due without a request (an unanswered transaction's end), if
  // anything does; and doing what has fallen due.
  [[nodiscard]] std::optional<qint64> msUntilDue() const;
  void runDue();

 private:
  // A misbehaving answer to one request: what a real engine may do on a bad day.
 public:
  enum class Hostile : std::uint8_t {
    absentFields,  // the reply's own class with every field absent
    otherEvent,    // a reply of another class where this one is awaited
    never,         // no reply at all, and the request is not carried out
    twice,         // carried out, every reply posted twice
    late,          // carried out, the replies held until `releaseHeld`
    markup,        // the reply's text (or an error text) full of markup and direction controls
    restart,       // the engine restarts instead of answering
  };

 private:
  struct Script {
    std::optional<std::int32_t> status;
    std::optional<std::int64_t> replyEventId;
    QByteArray replyBytes;
    std::optional<QString> error;
    std::optional<Hostile> hostile;
    QString text;
  };
  // A reply held back by a `late` script: an event table, or an error text when no id.
  struct HeldReply {
    std::int64_t port;
    std::optional<std::int64_t> eventId;
    QByteArray bytes;
  };

  void answerHostile(std::int32_t eventId, const QByteArray& bytes,
                     std::optional<std::int64_t> requestPort, const Script& script);
  void restartMidFlow();
  void answer(std::int32_t eventId, const QByteArray& bytes,
              std::optional<std::int64_t> requestPort, std::optional<std::int32_t> status);
  void reply(std::optional<std::int64_t> requestPort, std::int64_t eventId,
             const QByteArray& table);
  void replyError(std::optional<std::int64_t> requestPort, const QString& text);
  void postLoginPrompt();
  // Makes `next` the engine's state once it is saved (at once without a storage folder). False,
  // with the state as it was, when it cannot be saved: the request then fails.
  [[nodiscard]] bool commit(PersistentState next);
  qint64 nowMs() const;
  int attemptsLeft(const EnrolledUser& user) const;
  int lockSecondsLeft(const EnrolledUser& user) const;
  // Counts a wrong PIN; locks the user after the last attempt.
  void countFailure(EnrolledUser& user);
  // Saves one more failed attempt for the user before a PIN of theirs is judged (a fresh set of
  // attempts first when a lock has run out). False when it cannot be saved: the PIN is then not
  // judged at all.
  [[nodiscard]] bool countAttempt(const QString& tenantId, const QString& userId);
  // Saves the user's attempts as cleared after a right PIN (the one counted ahead of it too), with
  // `change` applied to the user as well. False, with the state as it was, when it cannot be
  // saved.
  [[nodiscard]] bool clearAttempts(const QString& tenantId, const QString& userId,
                                   const std::function<void(EnrolledUser&)>& change = {});
  EnrolledUser* findUser(const QString& tenantId, const QString& userId);

  QByteArray startResult(bool restart, std::int32_t status) const;
  // A login and a PIN change answer a scripted status only for the right PIN; true when they did
  // (the script is then spent).
  bool login(const QByteArray& bytes, std::optional<std::int32_t> scripted);
  bool provideNewPin(const QByteArray& bytes, std::optional<std::int32_t> scripted);
  void activate(std::int32_t eventId, const QByteArray& bytes, std::int64_t port,
                std::optional<std::int32_t> scripted);
  void deleteUser(const QByteArray& bytes, std::optional<std::int32_t> scripted);
  void getDataEntry(const QByteArray& bytes, std::int64_t port,
                    std::optional<std::int32_t> scripted);
  void setDataEntry(const QByteArray& bytes, std::int64_t port,
                    std::optional<std::int32_t> scripted);
  QJsonObject engineState() const;
  int heldCount() const;
  ServiceHost serviceHost();

  Outbox outbox_;
  std::optional<QString> folder_;
  std::optional<QString> folderError_;
  // The error text every start and restart gets while the folder or its state file is unusable.
  std::optional<QString> startRefusal_;
  PersistentState state_;
  bool started_ = false;
  std::optional<std::pair<QString, QString>> loggedIn_;
  bool changePinOpen_ = false;
  bool deleteUserOpen_ = false;
  int cancels_ = 0;
  std::optional<QByteArray> activationCode_;
  int maxAttempts_ = 3;
  int lockDelaySeconds_ = 30;
  qint64 clockOffsetMs_ = 0;
  // Set while the clock stands still (`freezeClock`): the real time it stopped at.
  std::optional<qint64> frozenAtMs_;
  std::map<std::int32_t, std::deque<Script>> scripts_;
  // Shared with the outbox of a `late` request, which an HTTP request answers from its own thread.
  struct HeldReplies {
    std::mutex mutex;
    std::deque<HeldReply> replies;
  };
  std::shared_ptr<HeldReplies> held_ = std::make_shared<HeldReplies>();
  int restarts_ = 0;
  int pinChanges_ = 0;
  ServiceEngine services_;
};

// The request for the request record, with its secrets (PINs, activation and authorisation codes,
// HTTP bodies, header values and request bytes) overwritten by '*' (same lengths, so the table
// still reads). A request without secrets shares the request's bytes instead of copying them.
QByteArray redactedRequest(std::int32_t eventId, const QByteArray& bytes);

}  // namespace standin
