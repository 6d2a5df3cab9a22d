#include "standin_accounts.h"

#include "core_activation_generated.h"
#include "core_http_generated.h"
#include "core_identity_tokens_generated.h"
#include "core_lifecycle_generated.h"
#include "core_login_generated.h"
#include "core_properties_generated.h"
#include "core_users_generated.h"
#include "standin_flatbuffers.h"

#include <flatbuffers/flatbuffers.h>
#include <openssl/crypto.h>

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

namespace standin {
namespace {

namespace fb = rododez::schema;

// Request ids.
constexpr std::int32_t kCancel = 1;
constexpr std::int32_t kStartDeleteUser = 11;
constexpr std::int32_t kProvideUserIdToDelete = 12;
constexpr std::int32_t kStartChangePin = 19;
constexpr std::int32_t kProvideSetNewPin = 20;
constexpr std::int32_t kLogin = 27;
constexpr std::int32_t kStart = 46;
constexpr std::int32_t kRestart = 47;
constexpr std::int32_t kGetDataEntry = 90;
constexpr std::int32_t kSetDataEntry = 92;
constexpr std::int32_t kActivate = 226;
constexpr std::int32_t kAddUser = 229;

// Reply and notification ids.
constexpr std::int64_t kStartLogin = 26;
constexpr std::int64_t kStartSetUserIdToDelete = 34;
constexpr std::int64_t kDeleteUserResult = 35;
constexpr std::int64_t kStartSetNewPin = 42;
constexpr std::int64_t kRuntimeError = 44;
constexpr std::int64_t kStartResult = 48;
constexpr std::int64_t kLoginResult = 53;
constexpr std::int64_t kChangePinResult = 55;
constexpr std::int64_t kGetDataEntryResult = 91;
constexpr std::int64_t kSetDataEntryResult = 93;
constexpr std::int64_t kServerConnection = 94;
constexpr std::int64_t kRestartResult = 95;

// Statuses of the login, PIN, enrolment and deletion results. Data entries have their own set
// below, where the same number can mean something else: 1 lets a login proceed but means "not
// found" for an entry.
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kInvalidPin = 5;
constexpr std::int32_t kWrongCredentials = 9;
// A change the engine could not save.
constexpr std::int32_t kInternalError = 11;
constexpr std::int32_t kInvalidState = 19;
constexpr std::int32_t kInvalidParameter = 20;
constexpr std::int32_t kInvalidUserId = 21;
constexpr std::int32_t kUserIdAlreadyExists = 22;
constexpr std::int32_t kTemporaryLocked = 27;
constexpr std::int32_t kUninitialized = 38;
constexpr std::int32_t kLoginRequired = 40;

// Data entry request statuses.
constexpr std::int32_t kEntryOk = 0;
constexpr std::int32_t kEntryNotFound = 1;
constexpr std::int32_t kEntryInvalid = 2;
constexpr std::int32_t kEntryNotSaved = 3;

// Scripted statuses with which a request is still carried out (success, update available, code
// expiring soon, global PIN set, both).
constexpr std::int32_t kProceedingStatuses[] = {0, 1, 31, 42, 43};

// No script counts as proceeding. So where this returns false the optional holds a value, and
// callers read it without a further check.
bool proceeds(std::optional<std::int32_t> scripted) {
  return !scripted ||
         std::ranges::find(kProceedingStatuses, *scripted) != std::end(kProceedingStatuses);
}

// The reply's status: a proceeding scripted status stands in for success; a failure stays.
std::int32_t finalStatus(std::int32_t outcome, std::optional<std::int32_t> scripted) {
  // With script 31, an outcome of 0 becomes 31, while an outcome of 11 stays 11: a script cannot
  // hide a real failure.
  return (outcome == kOk && scripted) ? *scripted : outcome;
}

// The PIN characters joined in entry order.
std::string joined(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* pin) {
  // The result is a plain copy of the PIN outside the request, so the caller has to wipe it. A
  // missing vector gives an empty PIN, and null elements are skipped.
  std::string secret;
  if (pin == nullptr) return secret;
  for (const flatbuffers::String* character : *pin) {
    if (character != nullptr) secret.append(character->c_str(), character->size());
  }
  return secret;
}

// Also a copy for the caller to wipe. A missing value becomes an empty string, which activation
// then refuses.
std::string secretOf(const flatbuffers::String* value) {
  return value == nullptr ? std::string() : std::string(value->c_str(), value->size());
}

// Copies the table out, because the builder that owns the memory is a local of the caller.
QByteArray finished(flatbuffers::FlatBufferBuilder& fbb) {
  return QByteArray(reinterpret_cast<const char*>(fbb.GetBufferPointer()),
                    static_cast<qsizetype>(fbb.GetSize()));
}

flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::UserIdentifier>>> userVector(
    flatbuffers::FlatBufferBuilder& fbb, const QList<EnrolledUser>& users) {
  std::vector<flatbuffers::Offset<fb::UserIdentifier>> offsets;
  for (const EnrolledUser& user : users) {
    // FlatBuffers does not allow building a string or table inside an open one, so the users are
    // built here first and the vector then holds their offsets.
    offsets.push_back(fb::CreateUserIdentifierDirect(fbb, user.tenantId.toUtf8().constData(),
                                                     user.userId.toUtf8().constData()));
  }
  return fbb.CreateVector(offsets);
}

QByteArray loginResult(std::int32_t status, const QString& tenantId, const QString& userId,
                       std::int32_t retryCounter, std::int32_t retryDelay) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  // The user table is finished before the event that refers to it is begun.
  const auto user = fb::CreateUserIdentifierDirect(fbb, tenantId.toUtf8().constData(),
                                                   userId.toUtf8().constData());
  fbb.Finish(fb::CreateLoginResultEvent(fbb, fb::EventId::kLoginResult, 0,
                                        static_cast<fb::StatusType>(status), 0, user, retryCounter,
                                        retryDelay));
  return finished(fbb);
}

// The reply each request is answered with, for a hostile reply of the same class with every field
// absent; 0 for a request without a reply of its own.
std::int64_t replyIdOf(std::int32_t requestId) {
  switch (requestId) {
    case kStartDeleteUser: return kStartSetUserIdToDelete;
    case kProvideUserIdToDelete: return kDeleteUserResult;
    case kStartChangePin: return kStartSetNewPin;
    case kProvideSetNewPin: return kChangePinResult;
    // Activation and adding a user have no result of their own; both are answered like a login.
    case kLogin:
    case kActivate:
    case kAddUser: return kLoginResult;
    case kStart: return kStartResult;
    case kRestart: return kRestartResult;
    case kGetDataEntry: return kGetDataEntryResult;
    case kSetDataEntry: return kSetDataEntryResult;
    case 13: return 52;  // display message
    case 14: return 40;  // transaction: the confirmation request
    case 16: return 41;  // display confirmation
    case 21: return 60;  // update information
    case 49: return 57;
    case 50: return 58;
    case 147: return 148;
    case 202: return 203;
    case 207: return 208;
    case 209: return 210;
    case 211: return 212;
    case 224: return 225;
    default: return 0;
  }
}

// A table with no field at all: every reader sees its defaults.
QByteArray emptyTable() {
  flatbuffers::FlatBufferBuilder fbb;
  const flatbuffers::uoffset_t start = fbb.StartTable();
  // The table is built untyped, so the same bytes can be posted under whichever reply id is
  // wanted.
  fbb.Finish(flatbuffers::Offset<flatbuffers::Table>(fbb.EndTable(start)));
  return finished(fbb);
}

// Names are matched exactly, including case. An unknown name gives nullopt, which runCommand turns
// into an error.
std::optional<AccountEngine::Hostile> hostileNamed(const QString& name) {
  using H = AccountEngine::Hostile;
  static const std::pair<const char*, H> kNames[] = {{"absentFields", H::absentFields},
                                                     {"otherEvent", H::otherEvent},
                                                     {"never", H::never},
                                                     {"twice", H::twice},
                                                     {"late", H::late},
                                                     {"markup", H::markup},
                                                     {"restart", H::restart}};
  for (const auto& [text, kind] : kNames) {
    if (name == QLatin1String(text)) return kind;
  }
  return std::nullopt;
}

// Both parts of the identifier must match, so the same user id may exist under two tenants. The
// pointer leads into the given state's list and is invalid once that list is changed or replaced.
EnrolledUser* userIn(PersistentState& state, const QString& tenantId, const QString& userId) {
  for (EnrolledUser& user : state.users) {
    if (user.tenantId == tenantId && user.userId == userId) return &user;
  }
  return nullptr;
}

void overwrite(QByteArray& copy, const QByteArray& original, const flatbuffers::String* value) {
  if (value == nullptr) return;
  // The distance from the start of the original buffer is also the position in the copy, so the
  // value must come from that very buffer. A six-character string at byte 40 turns bytes 40 to 45
  // into stars. The length stays the same, so the table's offsets remain valid.
  const auto start = reinterpret_cast<const char*>(value->c_str()) - original.constData();
  std::memset(copy.data() + start, '*', value->size());
}

}  // namespace

bool proceedsWith(std::optional<std::int32_t> scripted) { return proceeds(scripted); }

// Returns the request's bytes as they may go into a record, with the secret values starred out.
// For an id listed here, a table that fails verification gives empty bytes, since its secrets
// cannot be located in it. Other ids pass unchanged.
QByteArray redactedRequest(std::int32_t eventId, const QByteArray& bytes) {
  // Shares the request's bytes until a secret is overwritten (`data()` detaches), so a request
  // without secrets costs the record no copy.
  QByteArray copy = bytes;
  const auto overwriteAll =
      [&copy, &bytes](const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* pin) {
        // A request may lack the PIN altogether; it is still recorded.
        if (pin == nullptr) return;
        for (const flatbuffers::String* character : *pin) overwrite(copy, bytes, character);
      };
  switch (eventId) {
    case kLogin: {
      const auto* login = verifiedRoot<fb::LoginEvent>(bytes);
      if (login == nullptr) return {};
      overwriteAll(login->pin());
      return copy;
    }
    case kProvideSetNewPin: {
      const auto* provide = verifiedRoot<fb::ProvideSetNewPinEvent>(bytes);
      if (provide == nullptr) return {};
      overwriteAll(provide->currentPin());
      overwriteAll(provide->newPin());
      return copy;
    }
    case kActivate: {
      const auto* activate = verifiedRoot<fb::ActivateEvent>(bytes);
      if (activate == nullptr) return {};
      overwrite(copy, bytes, activate->pin());
      overwrite(copy, bytes, activate->activationCode());
      return copy;
    }
    case kAddUser: {
      const auto* addUser = verifiedRoot<fb::AddUserEvent>(bytes);
      if (addUser == nullptr) return {};
      overwrite(copy, bytes, addUser->pin());
      overwrite(copy, bytes, addUser->activationCode());
      return copy;
    }
    case 211: {
      const auto* code = verifiedRoot<fb::SetAuthorisationCodeEvent>(bytes);
      if (code == nullptr) return {};
      overwrite(copy, bytes, code->authorisationCode());
      return copy;
    }
    case 50: {
      const auto* set = verifiedRoot<fb::SetPropertyEvent>(bytes);
      if (set == nullptr) return {};
      // The property's name decides: ordinary properties keep their value in the record.
      if (set->propertyName() != nullptr && isSecretProperty(text(set->propertyName()))) {
        if (const auto* value = set->propertyValue()) {
          // The value is a byte vector and not a string, so the arithmetic of overwrite is
          // repeated here.
          const auto start = reinterpret_cast<const char*>(value->data()) - bytes.constData();
          std::memset(copy.data() + start, '*', value->size());
        }
      }
      return copy;
    }
    case 147: {
      // Form posts carry credentials, headers carry tokens, and the request constant is the
      // program's: none of them goes into the record.
      const auto* http = verifiedRoot<fb::CreateHttpCommonRequestEvent>(bytes);
      if (http == nullptr) return {};
      overwrite(copy, bytes, http->body());
      if (const auto* constant = http->requestBytes()) {
        const auto start = reinterpret_cast<const char*>(constant->data()) - bytes.constData();
        std::memset(copy.data() + start, '*', constant->size());
      }
      // Just the header values are starred out; their names stay readable in the record.
      if (const auto* headers = http->headers()) {
        for (const fb::HttpHeader* header : *headers) {
          if (header != nullptr) overwrite(copy, bytes, header->value());
        }
      }
      return copy;
    }
    default: return copy;
  }
}

// Puts the engine back to its initial state over the given folder, or over none. When the folder
// or its state file cannot be used, the engine still exists, but start requests are answered with
// the refusal and commit saves nothing.
void AccountEngine::reset(const QString& storageFolderText) {
  // The outbox is taken out first because the assignment below replaces every member, and the
  // connection to the receiver has to survive it.
  Outbox outbox = std::move(outbox_);
  *this = AccountEngine(std::move(outbox));
  // This switch lives outside the engine object, so the assignment above does not touch it.
  setForcesDefaults(false);
  auto resolved = resolveStorageFolder(storageFolderText);
  if (!resolved) {
    folderError_ = resolved.error();
    startRefusal_ = QStringLiteral("Storage folder refused: ") + resolved.error();
    outbox_.log(4, *startRefusal_);
    return;
  }
  folder_ = *resolved;
  // Without a folder there is nothing to load, and the state is kept in memory alone.
  if (!folder_) return;
  auto loaded = loadState(*folder_);
  if (!loaded) {
    // The folder is fine; its state file is what cannot be used, and the refusal says so.
    folderError_ = loaded.error();
    startRefusal_ = QStringLiteral("Cannot read the engine state: ") + loaded.error();
    outbox_.log(4, *startRefusal_);
    return;
  }
  state_ = std::move(*loaded);
}

// Ids answered here or by the service engine. scriptReply uses this too, so a script cannot be
// queued for a request that would never fetch it.
bool AccountEngine::handles(std::int32_t eventId) {
  switch (eventId) {
    case kCancel:
    case kStartDeleteUser:
    case kProvideUserIdToDelete:
    case kStartChangePin:
    case kProvideSetNewPin:
    case kLogin:
    case kStart:
    case kRestart:
    case kGetDataEntry:
    case kSetDataEntry:
    case kActivate:
    case kAddUser: return true;
    default: return ServiceEngine::handles(eventId);
  }
}

// Handles one request from its bytes to its reply. The bytes are wiped on each way out, as they
// may hold a PIN or an activation code, so the caller finds them overwritten. An exception is
// logged and the request then stays without a further reply.
void AccountEngine::handle(std::int32_t eventId, QByteArray& bytes,
                           std::optional<std::int64_t> requestPort) {
  try {
    std::optional<std::int32_t> status;
    auto& queue = scripts_[eventId];
    // A cancel has no reply that a script could stand in for.
    if (!queue.empty() && eventId != kCancel) {
      // Copied, because removing the entry from the queue below destroys the original.
      const Script script = queue.front();
      // A scripted status is spent by the request it answers. A PIN request (a login, a PIN
      // change) answers it only for the right PIN, so it stays queued until that one comes.
      if (script.status && (eventId == kLogin || eventId == kProvideSetNewPin)) {
        const bool answered =
            eventId == kLogin ? login(bytes, script.status) : provideNewPin(bytes, script.status);
        // False means the PIN was wrong or not judged. With status 27 scripted, a wrong PIN
        // followed by the right one gives the ordinary failure first and 27 second.
        if (answered) queue.pop_front();
        wipe(bytes);
        return;
      }
      // The other scripts are spent as soon as they are taken, whether or not their reply can be
      // posted.
      queue.pop_front();
      if (script.hostile) {
        answerHostile(eventId, bytes, requestPort, script);
        wipe(bytes);
        return;
      }
      if (script.error) {
        replyError(requestPort, *script.error);
      } else if (script.replyEventId) {
        reply(requestPort, *script.replyEventId, script.replyBytes);
      } else {
        status = script.status;
      }
      // Without a status the script has already given the reply. With one, the request goes on to
      // answer, which weighs the status against its own checks.
      if (!status) {
        wipe(bytes);
        return;
      }
    }
    answer(eventId, bytes, requestPort, status);
  } catch (const std::exception& error) {
    outbox_.log(4, QStringLiteral("Request ") + QString::number(eventId) +
                       " failed: " + QString::fromUtf8(error.what()));
  }
  // Reached after an ordinary answer and after an exception; the early returns above wipe for
  // themselves.
  wipe(bytes);
}

// Carries out a scripted misbehaviour in place of the ordinary answer. Some kinds replace the
// reply, while others run the ordinary answer and alter what is posted or how.
void AccountEngine::answerHostile(std::int32_t eventId, const QByteArray& bytes,
                                  std::optional<std::int64_t> requestPort, const Script& script) {
  switch (*script.hostile) {
    case Hostile::never: return;
    case Hostile::restart: restartMidFlow(); return;
    case Hostile::absentFields:
      // A request without a reply id of its own gets no answer at all.
      if (const std::int64_t replyId = replyIdOf(eventId); replyId != 0) {
        reply(requestPort, replyId, emptyTable());
      }
      return;
    case Hostile::otherEvent:
      // A data-entry result nobody asked for (or a get result where a set result is awaited).
      reply(requestPort,
            replyIdOf(eventId) == kSetDataEntryResult ? kGetDataEntryResult : kSetDataEntryResult,
            emptyTable());
      return;
    case Hostile::markup:
      // These two requests have texts of their own to show, so the script's text is put into the
      // next one. For other requests it is sent as an error message.
      if (eventId == 13 || eventId == 14) {
        services_.replaceNextText(script.text);
        answer(eventId, bytes, requestPort, std::nullopt);
      } else {
        replyError(requestPort, script.text);
      }
      return;
    case Hostile::twice:
    case Hostile::late: {
      // The replies this request makes go through the outbox: for the one request it posts each
      // twice, or keeps them until they are released.
      const Outbox saved = outbox_;
      if (*script.hostile == Hostile::twice) {
        outbox_.postEvent = [saved](std::int64_t port, std::int64_t id, const QByteArray& table) {
          const bool first = saved.postEvent(port, id, table);
          // The second post stands before the && so that it is made even when the first one
          // failed.
          return saved.postEvent(port, id, table) && first;
        };
        outbox_.postText = [saved](std::int64_t port, const QByteArray& utf8) {
          const bool first = saved.postText(port, utf8);
          return saved.postText(port, utf8) && first;
        };
      } else {
        // Reports success although nothing has been sent yet. Whatever the request posts is held,
        // not just its result: a start with enrolled users leaves two entries, the start result
        // and the login prompt.
        outbox_.postEvent = [held = held_](std::int64_t port, std::int64_t id,
                                           const QByteArray& table) {
          std::scoped_lock lock(held->mutex);
          held->replies.push_back(HeldReply{port, id, table});
          return true;
        };
        outbox_.postText = [held = held_](std::int64_t port, const QByteArray& utf8) {
          // The queue is guarded by a mutex here and wherever else it is used.
          std::scoped_lock lock(held->mutex);
          held->replies.push_back(HeldReply{port, std::nullopt, utf8});
          return true;
        };
      }
      answer(eventId, bytes, requestPort, std::nullopt);
      outbox_ = saved;
      return;
    }
  }
}

void AccountEngine::restartMidFlow() {
  // A new engine process over the same folder: the session, the open dialogues and the open
  // transaction are gone; the enrolled users and their data stay. Like after its own start, it
  // asks for a login when users are enrolled.
  ++restarts_;
  loggedIn_.reset();
  changePinOpen_ = false;
  deleteUserOpen_ = false;
  // started_ is left as it is, so a login after the restart is accepted without a new start
  // request.
  services_.forgetOpenTransaction();
  // The port is checked first, as without one the prompt would just log an error.
  if (!state_.users.isEmpty() && outbox_.replyPort()) postLoginPrompt();
}

// Dispatches a request by its id, with the scripted status if there is one. Activation and data
// entries reply on the request's own port and are dropped when it has none. Login, PIN change and
// deletion reply on the outbox's general port.
void AccountEngine::answer(std::int32_t eventId, const QByteArray& bytes,
                           std::optional<std::int64_t> requestPort,
                           std::optional<std::int32_t> status) {
  switch (eventId) {
    case kCancel:
      // A cancel closes the open dialogues without posting anything. The count can be read through
      // engineState.
      ++cancels_;
      changePinOpen_ = false;
      deleteUserOpen_ = false;
      return;
    case kStart:
    case kRestart: {
      const bool restart = eventId == kRestart;
      const bool readable = restart ? verifiedRoot<fb::RestartEvent>(bytes) != nullptr
                                    : verifiedRoot<fb::StartEvent>(bytes) != nullptr;
      if (!readable) {
        replyError(requestPort, QStringLiteral("Malformed request"));
        return;
      }
      // Comes before started_ is set, so after a refused first start the later logins are answered
      // as uninitialized.
      if (startRefusal_) {
        replyError(requestPort, *startRefusal_);
        return;
      }
      started_ = true;
      // A start also ends a running session: the user has to log in again.
      loggedIn_.reset();
      changePinOpen_ = false;
      deleteUserOpen_ = false;
      reply(requestPort, restart ? kRestartResult : kStartResult,
            startResult(restart, status.value_or(kOk)));
      // Posted after the result, so the receiver learns that the engine is up before it is asked
      // for a login.
      if (!state_.users.isEmpty()) postLoginPrompt();
      return;
    }
    case kLogin: (void)login(bytes, status); return;
    case kStartChangePin: {
      // Opens the dialogue that provideNewPin insists on. The event posted below asks for the
      // PINs.
      changePinOpen_ = true;
      flatbuffers::FlatBufferBuilder fbb;
      fbb.ForceDefaults(forcesDefaults());
      fbb.Finish(fb::CreateStartSetNewPinEvent(fbb));
      reply(std::nullopt, kStartSetNewPin, finished(fbb));
      return;
    }
    case kProvideSetNewPin: (void)provideNewPin(bytes, status); return;
    case kStartDeleteUser: {
      // Opens the dialogue that deleteUser insists on, in the same way as for the PIN change.
      deleteUserOpen_ = true;
      flatbuffers::FlatBufferBuilder fbb;
      fbb.ForceDefaults(forcesDefaults());
      fbb.Finish(fb::CreateStartSetUserIdToDeleteEvent(fbb));
      reply(std::nullopt, kStartSetUserIdToDelete, finished(fbb));
      return;
    }
    case kProvideUserIdToDelete: deleteUser(bytes, status); return;
    case kActivate:
    case kAddUser:
      if (requestPort) activate(eventId, bytes, *requestPort, status);
      return;
    case kGetDataEntry:
      if (requestPort) getDataEntry(bytes, *requestPort, status);
      return;
    case kSetDataEntry:
      if (requestPort) setDataEntry(bytes, *requestPort, status);
      return;
    default: {
      ServiceHost host = serviceHost();
      services_.handle(host, eventId, bytes, requestPort, status);
      return;
    }
  }
}

// Built anew for each call, because it carries the time at which it was made. State changes of the
// services go through commit like those made here.
ServiceHost AccountEngine::serviceHost() {
  return ServiceHost{outbox_, state_,
                     [this](PersistentState next) { return commit(std::move(next)); }, nowMs()};
}

// The request's own port comes first, then the outbox's general one. Passing nullopt sends the
// event to the general port even when a request is being answered.
void AccountEngine::reply(std::optional<std::int64_t> requestPort, std::int64_t eventId,
                          const QByteArray& table) {
  const std::optional<std::int64_t> port = requestPort ? requestPort : outbox_.replyPort();
  if (!port) {
    outbox_.log(4, QStringLiteral("No reply port for event ") + QString::number(eventId));
    return;
  }
  outbox_.postEvent(*port, eventId, table);
}

// Errors travel as plain UTF-8 text instead of a table. The port is chosen as in reply, but a
// missing one is passed over without a log entry.
void AccountEngine::replyError(std::optional<std::int64_t> requestPort, const QString& message) {
  const std::optional<std::int64_t> port = requestPort ? requestPort : outbox_.replyPort();
  if (!port) return;
  outbox_.postText(*port, message.toUtf8());
}

// Offers all enrolled users for login. It is posted on the general port, as no request asks for
// it.
void AccountEngine::postLoginPrompt() {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  const auto users = userVector(fbb, state_.users);
  fbb.Finish(fb::CreateStartLoginEvent(fbb, fb::EventId::kStartLogin, 0, users));
  reply(std::nullopt, kStartLogin, finished(fbb));
}

// The one way to change the persistent state while requests are handled. The new state is saved
// first and replaces the one in memory only when that worked, so after a false return memory is as
// before. After success, pointers from findUser are no longer valid, since the list they led into
// has been replaced.
bool AccountEngine::commit(PersistentState next) {
  // A state file that could not be read is never written over: it may hold every enrolled user.
  if (folderError_) {
    outbox_.log(4, QStringLiteral("Cannot save the engine state: ") + *folderError_);
    return false;
  }
  // Without a folder the save is skipped and the change counts as done.
  if (folder_) {
    auto saved = saveState(*folder_, next);
    if (!saved) {
      outbox_.log(4, QStringLiteral("Cannot save the engine state: ") + saved.error());
      return false;
    }
  }
  state_ = std::move(next);
  return true;
}

// Milliseconds until runDue has something to do, or nullopt when nothing will fall due by waiting.
// A deadline already missed gives 0 and not a negative wait: with deadline 10 000 and time 10 400
// the result is 0.
std::optional<qint64> AccountEngine::msUntilDue() const {
  const std::optional<qint64> deadline = services_.transactionDeadlineMs();
  // A stopped clock brings nothing due by waiting: only `advanceClock` moves it on.
  if (!deadline || frozenAtMs_) return std::nullopt;
  return std::max<qint64>(0, *deadline - nowMs());
}

void AccountEngine::runDue() {
  ServiceHost host = serviceHost();
  services_.expireOverdueTransaction(host);
}

// The offset is added to a stopped clock as well, which is how advanceClock moves it: stopped at 1
// 000 000 with an offset of 5 000 it reads 1 005 000.
qint64 AccountEngine::nowMs() const {
  return frozenAtMs_.value_or(QDateTime::currentMSecsSinceEpoch()) + clockOffsetMs_;
}

int AccountEngine::attemptsLeft(const EnrolledUser& user) const {
  // The policy can be lowered below what a user has already used up: five failures with a maximum
  // of three give 0, not -2.
  return std::max(0, maxAttempts_ - user.failedAttempts);
}

// Rounded up to whole seconds, so the result is 0 only when the lock is really over: 1 ms left
// gives 1 and 1 001 ms give 2. A user without a lock has 0 as the end time and also gets 0.
int AccountEngine::lockSecondsLeft(const EnrolledUser& user) const {
  const qint64 left = user.lockedUntilMs - nowMs();
  if (left <= 0) return 0;
  return static_cast<int>((left + 999) / 1000);
}

// The failure that uses up the last attempt also sets the lock. With a maximum of 3 and a delay of
// 30, the third failure locks the user until 30 000 ms from now.
void AccountEngine::countFailure(EnrolledUser& user) {
  ++user.failedAttempts;
  if (attemptsLeft(user) == 0) {
    user.lockedUntilMs = nowMs() + static_cast<qint64>(lockDelaySeconds_) * 1000;
  }
}

// Counts an attempt as failed before the PIN is looked at; for the right PIN clearAttempts takes
// it back. It returns false when the user is unknown or the count could not be saved, and the
// caller must then not judge the PIN.
bool AccountEngine::countAttempt(const QString& tenantId, const QString& userId) {
  PersistentState next = state_;
  EnrolledUser* user = userIn(next, tenantId, userId);
  if (user == nullptr) return false;
  // The first test tells a lock that has run out from no lock at all; without a lock the failures
  // so far must stay.
  if (user->lockedUntilMs != 0 && lockSecondsLeft(*user) == 0) {
    // The lock has run out: a fresh set of attempts.
    user->lockedUntilMs = 0;
    user->failedAttempts = 0;
  }
  countFailure(*user);
  return commit(std::move(next));
}

// Sets the user's failures and lock back to zero and applies the optional change in the same
// commit. A new PIN and its cleared count are therefore saved together or not at all.
bool AccountEngine::clearAttempts(const QString& tenantId, const QString& userId,
                                  const std::function<void(EnrolledUser&)>& change) {
  PersistentState next = state_;
  EnrolledUser* user = userIn(next, tenantId, userId);
  if (user == nullptr) return false;
  user->failedAttempts = 0;
  user->lockedUntilMs = 0;
  if (change) change(*user);
  return commit(std::move(next));
}

// The pointer leads into the current state and must not be used after a commit; look the user up
// again.
EnrolledUser* AccountEngine::findUser(const QString& tenantId, const QString& userId) {
  return userIn(state_, tenantId, userId);
}

// Start and restart results carry the same content in two table types. The state follows from the
// users: with none enrolled an activation is needed, otherwise a login.
QByteArray AccountEngine::startResult(bool restart, std::int32_t status) const {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  const auto users = userVector(fbb, state_.users);
  const fb::SdkState sdkState =
      state_.users.isEmpty() ? fb::SdkState::activationRequired : fb::SdkState::loginRequired;
  if (restart) {
    fbb.Finish(fb::CreateRestartResultEvent(fbb, fb::EventId::kRestartResult, 0, sdkState, users,
                                            static_cast<fb::StatusType>(status)));
  } else {
    fbb.Finish(fb::CreateStartResultEvent(fbb, fb::EventId::kStartResult, 0, sdkState, users,
                                          static_cast<fb::StatusType>(status)));
  }
  return finished(fbb);
}

// Checks a login and posts its result. The order matters: the attempt is counted and saved, then
// the PIN is compared, then the count is cleared. The return value tells handle whether the right
// PIN was given and a scripted status is spent.
bool AccountEngine::login(const QByteArray& bytes, std::optional<std::int32_t> scripted) {
  const auto* request = verifiedRoot<fb::LoginEvent>(bytes);
  if (request == nullptr) {
    reply(std::nullopt, kLoginResult, loginResult(kInvalidParameter, {}, {}, 0, 0));
    return false;
  }
  // A request without a user gives empty ids, which then fail the lookup like any unknown user.
  const QString tenantId = request->user() ? text(request->user()->tenantId()) : QString();
  const QString userId = request->user() ? text(request->user()->userId()) : QString();
  std::string pin = joined(request->pin());
  std::int32_t status = kOk;
  std::int32_t retryCounter = 0;
  std::int32_t retryDelay = 0;
  const EnrolledUser* user = findUser(tenantId, userId);
  // A scripted status (an update the bank requires, a server out of reach) answers only the right
  // PIN: a wrong one is counted and answered as wrong like any other, and leaves the script for
  // the next login.
  bool answered = false;
  // The checks up to the lock reply without counting an attempt or judging the PIN, so logins
  // during a lock do not prolong it.
  if (!started_) {
    status = kUninitialized;
  } else if (user == nullptr) {
    status = kInvalidUserId;
  } else if (lockSecondsLeft(*user) > 0) {
    status = kTemporaryLocked;
    retryDelay = lockSecondsLeft(*user);
  } else if (!countAttempt(tenantId, userId)) {
    // Judged without its count on disk, a PIN could be guessed again after every restart; and
    // answering only a wrong PIN with this failure would tell the right one.
    status = kInternalError;
    // Looked up again instead of using the earlier pointer. The failed save left the state alone,
    // so this is the number from before the attempt.
    retryCounter = attemptsLeft(*findUser(tenantId, userId));
  } else if (const EnrolledUser& counted = *findUser(tenantId, userId);
             !verifyPin(pin, counted.pin)) {
    // The count includes this attempt. With a maximum of 3 and two earlier failures, a wrong PIN
    // leaves 0, so the reply says locked and carries the delay in place of an invalid PIN.
    retryCounter = attemptsLeft(counted);
    status = retryCounter > 0 ? kInvalidPin : kTemporaryLocked;
    if (retryCounter == 0) retryDelay = lockSecondsLeft(counted);
  } else if (!clearAttempts(tenantId, userId)) {
    status = kInternalError;
    // The PIN was right, but the attempt could not be taken off again, so it still counts and the
    // user is not logged in.
    retryCounter = attemptsLeft(*findUser(tenantId, userId));
  } else {
    // The count has just been cleared, so the full number is reported: with one earlier failure
    // and a maximum of 3, the reply says 3.
    retryCounter = maxAttempts_;
    answered = true;
    // A scripted status that does not proceed is reported without opening a session, although the
    // PIN was right and the count is cleared.
    if (proceeds(scripted)) {
      loggedIn_ = std::make_pair(tenantId, userId);
      status = finalStatus(kOk, scripted);
    } else {
      status = *scripted;
    }
  }
  // The joined copy is wiped here; the request's own bytes are wiped by handle.
  wipe(pin);
  reply(std::nullopt, kLoginResult,
        loginResult(status, tenantId, userId, retryCounter, retryDelay));
  return answered;
}

// Changes the PIN of the logged-in user, with the same count, compare and clear order as login. It
// needs an open dialogue and a session. The return value again tells whether a scripted status is
// spent.
bool AccountEngine::provideNewPin(const QByteArray& bytes, std::optional<std::int32_t> scripted) {
  const auto* request = verifiedRoot<fb::ProvideSetNewPinEvent>(bytes);
  std::int32_t status = kOk;
  std::int32_t retryCounter = 0;
  std::string currentPin = request ? joined(request->currentPin()) : std::string();
  std::string newPin = request ? joined(request->newPin()) : std::string();
  // The request names no user; the session decides whose PIN is changed.
  EnrolledUser* user = loggedIn_ ? findUser(loggedIn_->first, loggedIn_->second) : nullptr;
  // A scripted status answers only the right current PIN, as at login: a wrong one is counted and
  // answered as wrong, and leaves the script for the next change.
  bool answered = false;
  if (request == nullptr) {
    status = kInvalidParameter;
  } else if (!changePinOpen_) {
    status = kInvalidState;
  } else if (!started_) {
    status = kUninitialized;
  } else if (user == nullptr) {
    status = kLoginRequired;
  } else if (lockSecondsLeft(*user) > 0) {
    status = kTemporaryLocked;
  } else if (newPin.empty()) {
    // Refused before the current PIN is judged, so it is neither counted nor told.
    status = kInvalidParameter;
    retryCounter = attemptsLeft(*user);
  } else {
    // The current PIN is counted on disk before it is judged, as at login.
    const QString tenantId = user->tenantId;
    // Copied by value, since countAttempt replaces the list that the user pointer leads into.
    const QString userId = user->userId;
    if (!countAttempt(tenantId, userId)) {
      status = kInternalError;
      retryCounter = attemptsLeft(*findUser(tenantId, userId));
    } else if (const EnrolledUser& counted = *findUser(tenantId, userId);
               !verifyPin(currentPin, counted.pin)) {
      retryCounter = attemptsLeft(counted);
      status = retryCounter > 0 ? kInvalidPin : kTemporaryLocked;
      // The attempt that brings on the lock also ends the session, so the user has to log in again
      // once the lock is over.
      if (retryCounter == 0) loggedIn_.reset();
    } else if (!proceeds(scripted)) {
      // The right PIN, and a status the change is not carried out with: the PIN stays.
      if (clearAttempts(tenantId, userId)) {
        status = *scripted;
        retryCounter = maxAttempts_;
        answered = true;
      } else {
        status = kInternalError;
        retryCounter = attemptsLeft(*findUser(tenantId, userId));
      }
    } else {
      // Hashed before the commit, so the callback just has to store the finished value.
      const PinHash fresh = hashPin(newPin);
      if (clearAttempts(tenantId, userId,
                        [&fresh](EnrolledUser& changed) { changed.pin = fresh; })) {
        ++pinChanges_;
        status = finalStatus(kOk, scripted);
        retryCounter = maxAttempts_;
        answered = true;
      } else {
        status = kInternalError;
        retryCounter = attemptsLeft(*findUser(tenantId, userId));
      }
    }
  }
  // Each answer closes the dialogue, even one for a wrong PIN. Another try needs a new start
  // request first.
  changePinOpen_ = false;
  wipe(currentPin);
  wipe(newPin);
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  fbb.Finish(fb::CreateChangePinResultEvent(fbb, fb::EventId::kChangePinResult, 0,
                                            static_cast<fb::StatusType>(status), retryCounter));
  reply(std::nullopt, kChangePinResult, finished(fbb));
  return answered;
}

// Enrols a user for both activate and add-user, whose tables differ in type but give the same
// three values. The new user is logged in at once. The reply goes to the request's port.
void AccountEngine::activate(std::int32_t eventId, const QByteArray& bytes, std::int64_t port,
                             std::optional<std::int32_t> scripted) {
  // These point into the request's bytes, which stay unwiped until handle is done with this call.
  const fb::UserIdentifier* identifier = nullptr;
  const flatbuffers::String* code = nullptr;
  const flatbuffers::String* pinText = nullptr;
  if (eventId == kActivate) {
    if (const auto* request = verifiedRoot<fb::ActivateEvent>(bytes)) {
      identifier = request->user();
      code = request->activationCode();
      pinText = request->pin();
    } else {
      replyError(port, QStringLiteral("Malformed request"));
      return;
    }
  } else {
    if (const auto* request = verifiedRoot<fb::AddUserEvent>(bytes)) {
      identifier = request->user();
      code = request->activationCode();
      pinText = request->pin();
    } else {
      replyError(port, QStringLiteral("Malformed request"));
      return;
    }
  }
  const QString tenantId = identifier ? text(identifier->tenantId()) : QString();
  const QString userId = identifier ? text(identifier->userId()) : QString();
  std::string pin = secretOf(pinText);
  std::string givenCode = secretOf(code);
  // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides; its running time does not depend on where they differ. Without a code set, no code
  // matches.
  const bool codeMatches =
      activationCode_ && static_cast<qsizetype>(givenCode.size()) == activationCode_->size() &&
      CRYPTO_memcmp(givenCode.data(), activationCode_->constData(), givenCode.size()) == 0;
  std::int32_t status = kOk;
  std::int32_t retryCounter = 0;
  if (!started_) {
    status = kUninitialized;
  } else if (userId.isEmpty()) {
    status = kInvalidUserId;
  } else if (!proceeds(scripted)) {
    // Unlike at login, a scripted failure is given before the code or the PIN is looked at.
    status = *scripted;
  } else if (!codeMatches) {
    status = kWrongCredentials;
  } else if (pin.empty()) {
    status = kInvalidParameter;
  } else if (findUser(tenantId, userId) != nullptr) {
    // Comes after the code check, so an existing user is reported only to a request with the right
    // code.
    status = kUserIdAlreadyExists;
  } else if (eventId == kActivate && !state_.users.isEmpty()) {
    // The first enrolment only; further users come through add-user.
    status = kInvalidState;
  } else {
    EnrolledUser user;
    user.tenantId = tenantId;
    user.userId = userId;
    user.pin = hashPin(pin);
    // The user is added to a copy, so a failed save leaves no half-enrolled user in memory.
    PersistentState next = state_;
    next.users.append(user);
    if (commit(std::move(next))) {
      loggedIn_ = std::make_pair(tenantId, userId);
      status = finalStatus(kOk, scripted);
      retryCounter = maxAttempts_;
    } else {
      status = kInternalError;
    }
  }
  wipe(pin);
  wipe(givenCode);
  reply(port, kLoginResult, loginResult(status, tenantId, userId, retryCounter, 0));
}

// Deletes a user from the state, given an open dialogue. No PIN is asked for, and the user need
// not be the one logged in.
void AccountEngine::deleteUser(const QByteArray& bytes, std::optional<std::int32_t> scripted) {
  const auto* request = verifiedRoot<fb::ProvideSetUserIdToDeleteEvent>(bytes);
  const QString tenantId =
      request && request->user() ? text(request->user()->tenantId()) : QString();
  const QString userId = request && request->user() ? text(request->user()->userId()) : QString();
  std::int32_t status = kOk;
  if (request == nullptr) {
    status = kInvalidParameter;
  } else if (!deleteUserOpen_) {
    status = kInvalidState;
  } else if (!started_) {
    status = kUninitialized;
  } else if (!proceeds(scripted)) {
    status = *scripted;
  } else if (findUser(tenantId, userId) == nullptr) {
    status = kInvalidUserId;
  } else {
    PersistentState next = state_;
    // Just the user is removed; the data entries are not kept per user and stay.
    next.users.removeIf([&](const EnrolledUser& user) {
      return user.tenantId == tenantId && user.userId == userId;
    });
    if (commit(std::move(next))) {
      // The session ends only when it belongs to the deleted user.
      if (loggedIn_ && *loggedIn_ == std::make_pair(tenantId, userId)) loggedIn_.reset();
      status = finalStatus(kOk, scripted);
    } else {
      status = kInternalError;
    }
  }
  // Closed after each answer, as for the PIN change, so a refused deletion needs a new start
  // request.
  deleteUserOpen_ = false;
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  // Read after the commit, so the reply lists the users that are left, or all of them when the
  // deletion failed.
  const auto users = userVector(fbb, state_.users);
  const fb::SdkState sdkState =
      state_.users.isEmpty() ? fb::SdkState::activationRequired : fb::SdkState::loginRequired;
  fbb.Finish(fb::CreateDeleteUserResultEvent(fbb, fb::EventId::kDeleteUserResult, 0,
                                             static_cast<fb::StatusType>(status), sdkState, users));
  reply(std::nullopt, kDeleteUserResult, finished(fbb));
}

void AccountEngine::getDataEntry(const QByteArray& bytes, std::int64_t port,
                                 std::optional<std::int32_t> scripted) {
  const auto* request = verifiedRoot<fb::GetDataEntryEvent>(bytes);
  std::int32_t status = kEntryOk;
  std::optional<QString> value;
  // Any scripted status replaces the lookup, even 0, which then reports success without a value.
  // The statuses that let a login proceed play no part here.
  if (scripted) {
    status = *scripted;
  } else if (request == nullptr || request->entryKey() == nullptr) {
    status = kEntryInvalid;
  } else {
    const auto found = state_.dataEntries.constFind(text(request->entryKey()));
    if (found == state_.dataEntries.constEnd()) {
      status = kEntryNotFound;
    } else {
      value = *found;
    }
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  // A null offset leaves the field out of the table, so a missing entry can be told from one that
  // holds an empty text.
  const auto valueOffset = value ? fbb.CreateString(value->toUtf8().constData())
                                 : flatbuffers::Offset<flatbuffers::String>();
  fbb.Finish(fb::CreateGetDataEntryResultEvent(fbb, fb::EventId::kGetDataEntryResult, 0,
                                               static_cast<fb::DataModelRequestStatus>(status),
                                               valueOffset));
  reply(port, kGetDataEntryResult, finished(fbb));
}

void AccountEngine::setDataEntry(const QByteArray& bytes, std::int64_t port,
                                 std::optional<std::int32_t> scripted) {
  const auto* request = verifiedRoot<fb::SetDataEntryEvent>(bytes);
  std::int32_t status = kEntryOk;
  // A scripted status is reported without storing anything, even when it is 0.
  if (scripted) {
    status = *scripted;
  } else if (request == nullptr || request->entryKey() == nullptr ||
             request->entryKey()->size() == 0 || request->entryValue() == nullptr) {
    status = kEntryInvalid;
  } else {
    PersistentState next = state_;
    // Replaces the value of an existing key. An empty key was refused above, while an empty value
    // is stored.
    next.dataEntries.insert(text(request->entryKey()), text(request->entryValue()));
    if (!commit(std::move(next))) status = kEntryNotSaved;
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  fbb.Finish(fb::CreateSetDataEntryResultEvent(fbb, fb::EventId::kSetDataEntryResult, 0,
                                               static_cast<fb::DataModelRequestStatus>(status)));
  reply(port, kSetDataEntryResult, finished(fbb));
}

int AccountEngine::heldCount() const {
  // The queue is shared with the outbox functions set up for late replies, hence the lock.
  std::scoped_lock lock(held_->mutex);
  return static_cast<int>(held_->replies.size());
}

// A snapshot for the control side. It names the keys of the data entries but not their values, and
// says whether an activation code is set but not which.
QJsonObject AccountEngine::engineState() const {
  QJsonArray users;
  for (const EnrolledUser& user : state_.users) {
    users.append(QJsonObject{{"tenantId", user.tenantId},
                             {"userId", user.userId},
                             {"failedAttempts", user.failedAttempts},
                             {"lockSecondsLeft", lockSecondsLeft(user)}});
  }
  QJsonArray keys;
  for (const QString& key : state_.dataEntries.keys()) keys.append(key);
  QJsonValue loggedIn(QJsonValue::Null);
  if (loggedIn_)
    loggedIn = QJsonObject{{"tenantId", loggedIn_->first}, {"userId", loggedIn_->second}};
  QJsonObject result{
      {"ok", true},
      {"storagePath", folder_ ? QJsonValue(*folder_) : QJsonValue(QJsonValue::Null)},
      {"storageError", folderError_ ? QJsonValue(*folderError_) : QJsonValue(QJsonValue::Null)},
      {"started", started_},
      {"loggedInUser", loggedIn},
      {"users", users},
      {"dataEntryKeys", keys},
      {"cancelCount", cancels_},
      {"changePinOpen", changePinOpen_},
      {"deleteUserOpen", deleteUserOpen_},
      {"activationCodeSet", activationCode_.has_value()},
      {"maxAttempts", maxAttempts_},
      {"lockDelaySeconds", lockDelaySeconds_},
      {"heldReplies", heldCount()},
      {"restarts", restarts_},
      {"pinChanges", pinChanges_}};
  services_.describe(state_, result);
  return result;
}

// Carries out one control command by name and gives its JSON answer. Names not known here go to
// the service engine. Refusals are reported as ok false with a reason.
std::optional<QJsonObject> AccountEngine::runCommand(const QString& name,
                                                     const QJsonObject& command) {
  if (name == QLatin1String("engineState")) return engineState();
  if (name == QLatin1String("setForceDefaults")) {
    setForcesDefaults(command.value("enabled").toBool(true));
    return QJsonObject{{"ok", true}, {"enabled", forcesDefaults()}};
  }
  if (name == QLatin1String("setActivationCode")) {
    // The old code is overwritten before its memory is given back. An empty or missing new code
    // leaves none set, and enrolments are then answered as wrong credentials.
    if (activationCode_) wipe(*activationCode_);
    activationCode_.reset();
    const QString code = command.value("code").toString();
    if (!code.isEmpty()) activationCode_ = code.toUtf8();
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("setLoginPolicy")) {
    // A value left out of the command keeps its present setting.
    const int attempts = command.value("maxAttempts").toInt(maxAttempts_);
    const int delay = command.value("lockDelaySeconds").toInt(lockDelaySeconds_);
    // Both values are checked before either is stored, so a refused command changes nothing.
    if (attempts < 1 || delay < 0) return QJsonObject{{"ok", false}, {"error", "invalid policy"}};
    maxAttempts_ = attempts;
    lockDelaySeconds_ = delay;
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("advanceClock")) {
    const double seconds = command.value("seconds").toDouble(0);
    // Written as a negated comparison so that a value that is not a number is refused as well.
    if (!(seconds >= 0))
      return QJsonObject{{"ok", false}, {"error", "seconds must not be negative"}};
    // Fractions of a second are kept to the millisecond: 1.5 adds 1 500.
    clockOffsetMs_ += static_cast<qint64>(std::llround(seconds * 1000.0));
    // The jump may have passed a deadline, so what is overdue is dealt with before the command
    // answers.
    runDue();
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("freezeClock")) {
    // Stopped, the clock goes on from where it stands when it runs again.
    const qint64 now = nowMs();
    if (command.value("enabled").toBool(true)) {
      // nowMs adds the offset again, so it is taken off here: at 1 005 000 with an offset of 5 000
      // the clock is stopped at 1 000 000 and still reads 1 005 000.
      frozenAtMs_ = now - clockOffsetMs_;
    } else {
      frozenAtMs_.reset();
      // The offset absorbs the time spent stopped. If the system clock has meanwhile reached 1 065
      // 000, it becomes -60 000 and the clock goes on from 1 005 000.
      clockOffsetMs_ = now - QDateTime::currentMSecsSinceEpoch();
    }
    runDue();
    return QJsonObject{{"ok", true}, {"frozen", frozenAtMs_.has_value()}};
  }
  if (name == QLatin1String("scriptReply")) {
    const int requestId = command.value("requestId").toInt(-1);
    if (!handles(requestId) || requestId == kCancel) {
      return QJsonObject{{"ok", false}, {"error", "no reply to script for this request"}};
    }
    Script script;
    // The first key found decides and the others are ignored, so each script has exactly one kind
    // of answer, as handle expects.
    if (command.contains("hostile")) {
      script.hostile = hostileNamed(command.value("hostile").toString());
      if (!script.hostile) return QJsonObject{{"ok", false}, {"error", "unknown hostile answer"}};
      script.text = command.value("text").toString(QStringLiteral(
          "<b>bold</b> \u202Egnp.exe\u202C <a href=\"https://evil.example\">link</a>"));
    } else if (command.contains("error")) {
      script.error = command.value("error").toString();
    } else if (command.contains("replyEventId")) {
      script.replyEventId = static_cast<std::int64_t>(command.value("replyEventId").toDouble());
      script.replyBytes = QByteArray::fromBase64(command.value("bytes").toString().toLatin1());
    } else if (command.contains("status")) {
      script.status = static_cast<std::int32_t>(command.value("status").toDouble());
    } else {
      return QJsonObject{{"ok", false}, {"error", "status, replyEventId or error needed"}};
    }
    // Scripts for the same request line up and are used in order, one for each request they
    // answer.
    scripts_[requestId].push_back(script);
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("clearScripts")) {
    scripts_.clear();
    std::scoped_lock lock(held_->mutex);
    // Held replies are dropped without being sent.
    held_->replies.clear();
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("releaseHeld")) {
    std::deque<HeldReply> releasing;
    {
      std::scoped_lock lock(held_->mutex);
      // The queue is emptied under the lock and posted after it is released, so a receiver that
      // comes back into the engine while a reply is posted does not meet a held mutex.
      releasing = std::exchange(held_->replies, {});
    }
    int released = 0;
    for (const HeldReply& held : releasing) {
      // An entry without an event id is an error text and goes out as text.
      const bool posted = held.eventId ? outbox_.postEvent(held.port, *held.eventId, held.bytes)
                                       : outbox_.postText(held.port, held.bytes);
      released += posted ? 1 : 0;
    }
    return QJsonObject{{"ok", true}, {"released", released}};
  }
  if (name == QLatin1String("restartEngine")) {
    // The engine starting anew on its own, between requests, as the `restart` script does in
    // place of an answer.
    restartMidFlow();
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("postLoginPrompt")) {
    // Checked here so the command can report the missing port, which postLoginPrompt itself would
    // just log.
    if (!outbox_.replyPort()) return QJsonObject{{"ok", false}, {"error", "no reply port"}};
    postLoginPrompt();
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("postRuntimeError")) {
    const auto port = outbox_.replyPort();
    if (!port) return QJsonObject{{"ok", false}, {"error", "no reply port"}};
    flatbuffers::FlatBufferBuilder fbb;
    fbb.ForceDefaults(forcesDefaults());
    // Without a text in the command the field stays absent, which differs from sending an empty
    // one.
    const auto message =
        command.contains("text")
            ? fbb.CreateString(command.value("text").toString().toUtf8().constData())
            : flatbuffers::Offset<flatbuffers::String>();
    fbb.Finish(fb::CreateRuntimeErrorEvent(
        fbb, fb::EventId::kRuntimeError, 0,
        static_cast<fb::ErrorType>(command.value("errorType").toInt(0)), message,
        static_cast<std::uint32_t>(command.value("code").toDouble(0))));
    // Here ok tells whether the outbox took the event, not just that the command was understood.
    return QJsonObject{{"ok", outbox_.postEvent(*port, kRuntimeError, finished(fbb))}};
  }
  if (name == QLatin1String("postConnectionState")) {
    const auto port = outbox_.replyPort();
    if (!port) return QJsonObject{{"ok", false}, {"error", "no reply port"}};
    flatbuffers::FlatBufferBuilder fbb;
    fbb.ForceDefaults(forcesDefaults());
    fbb.Finish(fb::CreateServerConnectionEvent(
        fbb, fb::EventId::kServerConnection, 0,
        static_cast<fb::ConnectionState>(command.value("state").toInt(0))));
    return QJsonObject{{"ok", outbox_.postEvent(*port, kServerConnection, finished(fbb))}};
  }
  ServiceHost host = serviceHost();
  // The service engine also decides what an unknown name gives.
  return services_.runCommand(host, name, command);
}

}  // namespace standin
