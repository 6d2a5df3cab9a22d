/*
 * Answers service requests by event id: each FlatBuffers request is decoded where its content
 * matters, a status is worked out, and a result table is posted to a reply port. Control commands
 * supply what later requests hand out, such as banners, codes, claims and update information. A
 * posted transaction waits in a queue until startTransaction opens it; an answer, a command or its
 * deadline then ends it. Claims and token requests need an earlier sign-in with a registered code.
 * Changes to be saved are made on a copy of the state and go through host.commit, while HTTP
 * answers are posted later from another thread.
 */
#include "standin_services.h"

#include "standin_accounts.h"
#include "standin_flatbuffers.h"
#include "standin_http.h"

#include "core_http_generated.h"
#include "core_identity_tokens_generated.h"
#include "core_properties_generated.h"
#include "core_transactions_generated.h"
#include "core_update_generated.h"

#include <flatbuffers/flatbuffers.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <QJsonArray>

#include <atomic>

#include <string>
#include <vector>

namespace standin {
namespace {

// Atomic because HTTP outcomes build their replies on background threads and read the switch
// there, while setForcesDefaults may change it from elsewhere.
std::atomic<bool>& forceDefaultsSwitch() {
  static std::atomic<bool> force{false};
  return force;
}

namespace fb = rododez::schema;

// Request ids.
constexpr std::int32_t kStartDisplayMessage = 13;
constexpr std::int32_t kStartTransaction = 14;
constexpr std::int32_t kDisplayConfirmation = 16;
constexpr std::int32_t kGetUpdateInformation = 21;
constexpr std::int32_t kGetProperty = 49;
constexpr std::int32_t kSetProperty = 50;
constexpr std::int32_t kHttpRequest = 147;
constexpr std::int32_t kClearIamTokenCache = 202;
constexpr std::int32_t kGetIamAccessTokenClaims = 207;
constexpr std::int32_t kGetVyrClientData = 209;
constexpr std::int32_t kSetAuthorisationCode = 211;
constexpr std::int32_t kExchangeIamToken = 224;

// Reply and notification ids.
constexpr std::int64_t kTriggerBanner = 37;
constexpr std::int64_t kDisplayConfirmationRequest = 40;
constexpr std::int64_t kDisplayConfirmationResult = 41;
constexpr std::int64_t kTransactionEnd = 51;
constexpr std::int64_t kDisplayMessage = 52;
constexpr std::int64_t kGetPropertyResult = 57;
constexpr std::int64_t kSetPropertyResult = 58;
constexpr std::int64_t kUpdateInformation = 60;
constexpr std::int64_t kHttpResult = 148;
constexpr std::int64_t kClearIamTokenCacheResult = 203;
constexpr std::int64_t kClaimsResult = 208;
constexpr std::int64_t kClientDataResult = 210;
constexpr std::int64_t kAuthorisationCodeResult = 212;
constexpr std::int64_t kExchangeIamTokenResult = 225;

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kUserCancel = 3;
constexpr std::int32_t kConfirmationTimeout = 4;
// A lost connection to the bank: reported with the transaction end event, but not an end.
constexpr std::int32_t kConnectionLost = 47;
// A change the engine could not save.
constexpr std::int32_t kInternalError = 11;
constexpr std::int32_t kPropertyNotExists = 15;
constexpr std::int32_t kInvalidState = 19;
constexpr std::int32_t kInvalidParameter = 20;
constexpr std::int32_t kLoginRequired = 40;
constexpr std::int32_t kCodeNotAccepted = 51;  // no access token for the authorisation code

// Keeps a missing field apart from an empty one. The length is passed along, so text with a zero
// byte inside is not cut short.
std::optional<std::string> optionalText(const flatbuffers::String* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value->c_str(), value->size());
}

// Copies the bytes out, because the buffer belongs to the builder and goes with it when the caller
// returns. The builder must have been finished first.
QByteArray finished(flatbuffers::FlatBufferBuilder& fbb) {
  return QByteArray(reinterpret_cast<const char*>(fbb.GetBufferPointer()),
                    static_cast<qsizetype>(fbb.GetSize()));
}

// Offset 0 makes the table leave the field out, while an empty text is still written as an empty
// string. Call this before the table's Create function: FlatBuffers does not allow a string to be
// built inside a table under construction.
flatbuffers::Offset<flatbuffers::String> stringOrNone(flatbuffers::FlatBufferBuilder& fbb,
                                                      const std::optional<QString>& value) {
  if (!value) return 0;
  return fbb.CreateString(value->toUtf8().constData());
}

flatbuffers::Offset<flatbuffers::Vector<std::uint8_t>> bytesOrNone(
    flatbuffers::FlatBufferBuilder& fbb, const std::optional<QByteArray>& value) {
  if (!value) return 0;
  return fbb.CreateVector(reinterpret_cast<const std::uint8_t*>(value->constData()),
                          static_cast<std::size_t>(value->size()));
}

// A missing key and a JSON null both mean no value. A value of another type, such as the number 5,
// comes out as an empty text instead.
std::optional<QString> optionalString(const QJsonObject& object, const char* key) {
  if (!object.contains(QLatin1String(key)) || object.value(QLatin1String(key)).isNull()) {
    return std::nullopt;
  }
  return object.value(QLatin1String(key)).toString();
}

// Also serves requests that never opened a transaction: startTransaction sends this event for a
// scripted refusal and for an empty queue.
QByteArray transactionEnd(std::int32_t status) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  fbb.Finish(fb::CreateTransactionEndEvent(fbb, fb::EventId::kTransactionEnd, 0,
                                           static_cast<fb::StatusType>(status)));
  return finished(fbb);
}

}  // namespace

bool forcesDefaults() { return forceDefaultsSwitch().load(); }

void setForcesDefaults(bool force) { forceDefaultsSwitch().store(force); }

// Keep this list in step with the switch in handle(). An id accepted here but absent there would
// reach its default case and get no reply at all.
bool ServiceEngine::handles(std::int32_t eventId) {
  switch (eventId) {
    case kStartDisplayMessage:
    case kStartTransaction:
    case kDisplayConfirmation:
    case kGetUpdateInformation:
    case kGetProperty:
    case kSetProperty:
    case kHttpRequest:
    case kClearIamTokenCache:
    case kGetIamAccessTokenClaims:
    case kGetVyrClientData:
    case kSetAuthorisationCode:
    case kExchangeIamToken: return true;
    default: return false;
  }
}

void ServiceEngine::reply(ServiceHost& host, std::optional<std::int64_t> requestPort,
                          std::int64_t eventId, const QByteArray& table) {
  // The request's own port wins over the general reply port. With neither, the reply is logged and
  // dropped, but whatever the request changed before this point stays changed.
  const std::optional<std::int64_t> port = requestPort ? requestPort : host.outbox.replyPort();
  if (!port) {
    host.outbox.log(4, QStringLiteral("No reply port for event ") + QString::number(eventId));
    return;
  }
  host.outbox.postEvent(*port, eventId, table);
}

void ServiceEngine::handle(ServiceHost& host, std::int32_t eventId, const QByteArray& bytes,
                           std::optional<std::int64_t> requestPort,
                           std::optional<std::int32_t> scripted) {
  // When this is false the cases below read *scripted unchecked, so a refusal must come with a
  // scripted status. When it is true and a status is scripted, the work is still done, and that
  // status replaces the success status in the result.
  const bool carriedOut = proceedsWith(scripted);
  switch (eventId) {
    case kGetProperty:
      // Property and HTTP requests have no fallback port: without one of their own they are
      // dropped before any work or counting. The other services fall back on the general reply
      // port through reply().
      if (requestPort) getProperty(host, bytes, *requestPort, scripted);
      return;
    case kSetProperty:
      if (requestPort) setProperty(host, bytes, *requestPort, scripted);
      return;
    case kStartTransaction: startTransaction(host, scripted); return;
    case kStartDisplayMessage: startDisplayMessage(host); return;
    case kDisplayConfirmation: confirm(host, bytes, scripted); return;
    case kHttpRequest:
      if (requestPort) httpRequest(host, bytes, *requestPort, scripted);
      return;
    case kGetUpdateInformation: {
      flatbuffers::FlatBufferBuilder fbb;
      fbb.ForceDefaults(forcesDefaults());
      // With no script the configured status is sent. A scripted status that proceeds changes the
      // number but keeps the links and digest, and a refusal sends its number with those fields
      // left out.
      const std::int32_t status = carriedOut ? (scripted ? *scripted : update_.status) : *scripted;
      const auto download = carriedOut ? stringOrNone(fbb, update_.downloadUrl) : 0;
      const auto information = carriedOut ? stringOrNone(fbb, update_.informationUrl) : 0;
      const auto digest = carriedOut ? bytesOrNone(fbb, update_.digest) : 0;
      fbb.Finish(fb::CreateUpdateInformationEvent(
          fbb, fb::EventId::kUpdateInformation, 0, static_cast<fb::StatusType>(status), download,
          information, static_cast<fb::UpdateType>(carriedOut ? update_.updateType : 0), digest,
          carriedOut ? update_.remainingSeconds : 0));
      reply(host, requestPort, kUpdateInformation, finished(fbb));
      return;
    }
    case kSetAuthorisationCode: {
      // Stays in force when the code is missing, empty or not registered, since none of those
      // paths sets another status.
      std::int32_t status = kCodeNotAccepted;
      const auto* request = verifiedRoot<fb::SetAuthorisationCodeEvent>(bytes);
      if (!carriedOut) {
        status = *scripted;
      } else if (request == nullptr) {
        status = kInvalidParameter;
      } else if (const flatbuffers::String* code = request->authorisationCode();
                 code != nullptr && code->size() > 0) {
        for (qsizetype i = 0; i < authCodes_.size(); ++i) {
          const QByteArray& known = authCodes_.at(i);
          // The lengths must match first, because CRYPTO_memcmp reads code->size() bytes from both
          // sides.
          if (static_cast<std::size_t>(known.size()) == code->size() &&
              CRYPTO_memcmp(known.constData(), code->c_str(), code->size()) == 0) {
            // A code signs in once.
            authCodes_.removeAt(i);
            const QString tenantId = text(request->tenantId());
            // The code is already used up here. If the enrolment cannot be saved, the answer is
            // 11, the earlier sign-in and token stay as they were, and a retry with the same code
            // gets 51 unless it was registered twice.
            if (!enrolSubject(host, tenantId)) {
              status = kInternalError;
              break;
            }
            signedInTenant_ = tenantId;
            // The 32 bytes become 64 hex characters, so the token can travel as a FlatBuffers
            // string. Each sign-in replaces the previous token.
            token_ = QByteArray(32, '\0');
            RAND_bytes(reinterpret_cast<unsigned char*>(token_.data()), 32);
            token_ = token_.toHex();
            status = scripted ? *scripted : kOk;
            break;
          }
        }
      }
      flatbuffers::FlatBufferBuilder fbb;
      fbb.ForceDefaults(forcesDefaults());
      fbb.Finish(fb::CreateSetAuthorisationCodeResultEvent(
          fbb, fb::EventId::kSetAuthorisationCodeResult, 0, static_cast<fb::StatusType>(status)));
      reply(host, requestPort, kAuthorisationCodeResult, finished(fbb));
      return;
    }
    case kGetIamAccessTokenClaims: {
      flatbuffers::FlatBufferBuilder fbb;
      fbb.ForceDefaults(forcesDefaults());
      std::int32_t status = kLoginRequired;
      // Stays 0, so the field is left out, unless somebody is signed in. A signed-in user without
      // claims gets an empty list instead.
      flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::LoginTokenClaim>>> list = 0;
      if (!carriedOut) {
        status = *scripted;
      } else if (signedInTenant_) {
        std::vector<flatbuffers::Offset<fb::LoginTokenClaim>> offsets;
        // Each claim's strings are finished before its table, and all the tables before the
        // vector, as FlatBuffers requires. A claim without a name or value is still listed, with
        // that field absent.
        for (const Claim& claim : claims_) {
          const auto name = stringOrNone(fbb, claim.name);
          const auto value = stringOrNone(fbb, claim.value);
          offsets.push_back(fb::CreateLoginTokenClaim(fbb, name, value));
        }
        list = fbb.CreateVector(offsets);
        status = scripted ? *scripted : kOk;
      }
      fbb.Finish(fb::CreateGetIamAccessTokenClaimsResultEvent(
          fbb, fb::EventId::kGetIamAccessTokenClaimsResult, 0, list,
          static_cast<fb::StatusType>(status)));
      reply(host, requestPort, kClaimsResult, finished(fbb));
      return;
    }
    case kExchangeIamToken: {
      flatbuffers::FlatBufferBuilder fbb;
      fbb.ForceDefaults(forcesDefaults());
      std::int32_t status = kLoginRequired;
      flatbuffers::Offset<flatbuffers::String> token = 0;
      if (!carriedOut) {
        // Hands out the token made at sign-in, so repeated exchanges return the same one until the
        // next sign-in or a cache clear. The content of the request is not looked at.
        status = *scripted;
      } else if (signedInTenant_) {
        token = fbb.CreateString(token_.constData(), static_cast<std::size_t>(token_.size()));
        status = scripted ? *scripted : kOk;
      }
      fbb.Finish(fb::CreateExchangeIamTokenResultEvent(fbb, fb::EventId::kExchangeIamTokenResult, 0,
                                                       static_cast<fb::StatusType>(status), token));
      reply(host, requestPort, kExchangeIamTokenResult, finished(fbb));
      return;
    }
    case kGetVyrClientData: {
      flatbuffers::FlatBufferBuilder fbb;
      fbb.ForceDefaults(forcesDefaults());
      const auto data = carriedOut ? stringOrNone(fbb, clientData_) : 0;
      const auto id = carriedOut ? stringOrNone(fbb, clientId_) : 0;
      // One expression covers both cases, because a refusal always has a scripted status. Unlike
      // claims and token exchange, this needs no sign-in.
      const std::int32_t status = scripted ? *scripted : kOk;
      fbb.Finish(fb::CreateGetVyrClientDataResultEvent(fbb, fb::EventId::kGetVyrClientDataResult, 0,
                                                       data, id, 0, 0,
                                                       static_cast<fb::StatusType>(status)));
      reply(host, requestPort, kClientDataResult, finished(fbb));
      return;
    }
    case kClearIamTokenCache: {
      if (carriedOut) {
        // Counts every clear carried out, even with nobody signed in. Resetting the tenant is what
        // makes later claims and token requests answer 40; the configured claims and the enrolled
        // user remain.
        ++tokenCacheClears_;
        signedInTenant_.reset();
        token_.fill('\0');
        token_.clear();
      }
      // The result has no status: a refusal (a scripted status) comes as an error text.
      if (!carriedOut) {
        // Repeats the port choice of reply(), which can post event tables but not plain text.
        // Without a port the refusal is dropped and not logged.
        const std::optional<std::int64_t> port =
            requestPort ? requestPort : host.outbox.replyPort();
        if (port) {
          host.outbox.postText(
              *port, QStringLiteral("Token cache not cleared: status %1").arg(*scripted).toUtf8());
        }
        return;
      }
      flatbuffers::FlatBufferBuilder fbb;
      fbb.ForceDefaults(forcesDefaults());
      fbb.Finish(fb::CreateClearIamTokenCacheResultEvent(fbb));
      reply(host, requestPort, kClearIamTokenCacheResult, finished(fbb));
      return;
    }
    default: return;
  }
}

// True means that nothing stands in the way of the sign-in: the user was saved, was known already,
// or there was no subject to enrol. False comes from a failed commit alone.
bool ServiceEngine::enrolSubject(ServiceHost& host, const QString& tenantId) {
  // The token's subject is the user id; the last "sub" counts, as the program reads the claims.
  std::optional<QString> subject;
  // There is no early exit, so a later "sub" replaces an earlier one. If that later claim has no
  // value, it clears the subject and nobody is enrolled.
  for (const Claim& claim : claims_) {
    if (claim.name == QLatin1String("sub")) subject = claim.value;
  }
  if (!subject || subject->isEmpty()) return true;  // a token without a subject enrols nobody
  // Tenant and user id must both match: the same id under a second tenant is enrolled as another
  // user, while signing in again under the first adds nothing.
  for (const EnrolledUser& user : host.state.users) {
    if (user.tenantId == tenantId && user.userId == *subject) return true;
  }
  EnrolledUser user;
  user.tenantId = tenantId;
  user.userId = *subject;
  // The user is added to a copy, so a failed save leaves the live user list as it was.
  PersistentState next = host.state;
  next.users.append(user);
  return host.commit(std::move(next));
}

void ServiceEngine::getProperty(ServiceHost& host, const QByteArray& bytes, std::int64_t port,
                                std::optional<std::int32_t> scripted) {
  const auto* request = verifiedRoot<fb::GetPropertyEvent>(bytes);
  std::int32_t status = kOk;
  // Stays empty on every path but a successful lookup. The reply then has no value and type 0.
  std::optional<StoredProperty> found;
  if (!proceedsWith(scripted)) {
    status = *scripted;
  } else if (request == nullptr || request->propertyName() == nullptr) {
    status = kInvalidParameter;
  } else {
    // setProperty builds its key from the owner and name with the same call. Change both together,
    // or stored values will no longer be found.
    const QString key =
        propertyKey(static_cast<int>(request->propertyOwner()), text(request->propertyName()));
    const auto it = host.state.properties.constFind(key);
    if (it == host.state.properties.constEnd()) {
      status = kPropertyNotExists;
    } else {
      found = *it;
      status = scripted ? *scripted : kOk;
    }
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  // A property stored with an empty value is answered with an empty vector, which the program can
  // tell from the absent field of a failed lookup.
  const auto value = found ? bytesOrNone(fbb, found->value) : 0;
  fbb.Finish(fb::CreateGetPropertyResultEvent(
      fbb, fb::EventId::kGetPropertyResult, 0, static_cast<fb::StatusType>(status), value,
      static_cast<fb::PropertyType>(found ? found->type : 0)));
  reply(host, port, kGetPropertyResult, finished(fbb));
}

void ServiceEngine::setProperty(ServiceHost& host, const QByteArray& bytes, std::int64_t port,
                                std::optional<std::int32_t> scripted) {
  const auto* request = verifiedRoot<fb::SetPropertyEvent>(bytes);
  std::int32_t status = kOk;
  if (!proceedsWith(scripted)) {
    status = *scripted;
  } else if (request == nullptr || request->propertyName() == nullptr ||
             request->propertyName()->size() == 0) {
    // An empty name is refused here, whereas getProperty looks it up like any other name.
    status = kInvalidParameter;
  } else {
    StoredProperty property;
    property.name = text(request->propertyName());
    property.owner = static_cast<int>(request->propertyOwner());
    property.type = static_cast<int>(request->propertyType());
    // A request without a value does not delete the property: it stores an empty value under the
    // given type.
    if (const auto* value = request->propertyValue()) {
      property.value = QByteArray(reinterpret_cast<const char*>(value->data()),
                                  static_cast<qsizetype>(value->size()));
    }
    const QString key = propertyKey(property.owner, property.name);
    if (isSecretProperty(property.name)) {
      // Never written to the state file, so there is nothing to save.
      host.state.properties.insert(key, property);
      status = scripted ? *scripted : kOk;
    } else {
      // The live state changes only through commit. When saving fails the answer is 11, and a
      // later read still returns the old value.
      PersistentState next = host.state;
      next.properties.insert(key, property);
      status = host.commit(std::move(next)) ? (scripted ? *scripted : kOk) : kInternalError;
    }
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  fbb.Finish(fb::CreateSetPropertyResultEvent(fbb, fb::EventId::kSetPropertyResult, 0,
                                              static_cast<fb::StatusType>(status)));
  reply(host, port, kSetPropertyResult, finished(fbb));
}

void ServiceEngine::startTransaction(ServiceHost& host, std::optional<std::int32_t> scripted) {
  // A refusal leaves the queue untouched, so the next request can still open the same transaction.
  if (!proceedsWith(scripted)) {
    reply(host, std::nullopt, kTransactionEnd, transactionEnd(*scripted));
    return;
  }
  if (pendingTransactions_.empty()) {
    reply(host, std::nullopt, kTransactionEnd, transactionEnd(kInvalidState));
    return;
  }
  Transaction next = pendingTransactions_.front();
  pendingTransactions_.pop_front();
  // The exchange empties nextText_, so a replacement is used once, by whichever transaction or
  // display message is started first.
  if (nextText_) next.text = *std::exchange(nextText_, std::nullopt);
  // The time runs from this request, not from the banner: at nowMs 5000 a timeout of 60 gives a
  // deadline of 65000. Widening before the multiplication avoids 32-bit overflow on long
  // time-outs. The text kept is the one sent, replaced or not, because confirm() compares the
  // answer with it. A transaction already open is overwritten without an end event.
  open_ = OpenTransaction{next.text, host.nowMs + static_cast<qint64>(next.timeout) * 1000};
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  const auto body = fbb.CreateString(next.text.toUtf8().constData());
  fbb.Finish(fb::CreateDisplayConfirmationRequestEvent(
      fbb, fb::EventId::kDisplayConfirmationRequest, 0, next.timeout, body));
  reply(host, std::nullopt, kDisplayConfirmationRequest, finished(fbb));
}

void ServiceEngine::startDisplayMessage(ServiceHost& host) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  // With nothing queued, the reply still goes out but has no body, and a replacement text is kept
  // for later.
  flatbuffers::Offset<flatbuffers::String> body = 0;
  if (!pendingMessages_.empty()) {
    QString message = pendingMessages_.front();
    pendingMessages_.pop_front();
    if (nextText_) message = *std::exchange(nextText_, std::nullopt);
    body = fbb.CreateString(message.toUtf8().constData());
  }
  fbb.Finish(fb::CreateDisplayMessageEvent(fbb, fb::EventId::kDisplayMessage, 0, body));
  reply(host, std::nullopt, kDisplayMessage, finished(fbb));
}

void ServiceEngine::confirm(ServiceHost& host, const QByteArray& bytes,
                            std::optional<std::int32_t> scripted) {
  const auto* request = verifiedRoot<fb::DisplayConfirmationEvent>(bytes);
  // Counts every confirmation received, including refused, unreadable and mismatched ones.
  ++confirmations_;
  std::int32_t status = kOk;
  bool answersTheOpenTransaction = false;
  if (!proceedsWith(scripted)) {
    status = *scripted;
  } else if (!open_) {
    // Checked before the request is read, so an answer with no transaction open gets 19 even when
    // it is malformed. The text comparison below also relies on open_ being set.
    status = kInvalidState;
  } else if (request == nullptr || text(request->text()) != open_->text) {
    // An answer must name the transaction it answers.
    status = kInvalidParameter;
  } else {
    status = scripted.value_or(kOk);
    // Marks the one path on which open_ and request are both known to be set. The code after the
    // result relies on this when it uses them.
    answersTheOpenTransaction = true;
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(forcesDefaults());
  fbb.Finish(fb::CreateDisplayConfirmationResultEvent(fbb, fb::EventId::kDisplayConfirmationResult,
                                                      0, static_cast<fb::StatusType>(status)));
  // The result goes out before the end event, so the program first learns that its answer was
  // taken and then how the transaction ended.
  reply(host, std::nullopt, kDisplayConfirmationResult, finished(fbb));
  if (!answersTheOpenTransaction) return;
  std::int32_t end = kOk;
  // Lateness overrides the kind of answer. With a deadline of 65000, an answer at 65000 still
  // counts; at 65001 even a cancel ends as a time-out, although the result sent just before
  // reports success unless a script changed it.
  if (host.nowMs > open_->deadlineMs) {
    end = kConfirmationTimeout;  // answered too late: the transaction has expired
  } else if (request->confirmationType() == fb::ConfirmationType::kCancel) {
    end = kUserCancel;
  } else if (request->confirmationType() == fb::ConfirmationType::kTimeout) {
    end = kConfirmationTimeout;
  }
  endTransaction(host, end);
}

std::optional<qint64> ServiceEngine::transactionDeadlineMs() const {
  if (!open_) return std::nullopt;
  return open_->deadlineMs;
}

void ServiceEngine::expireOverdueTransaction(ServiceHost& host) {
  // Uses the same strict comparison as confirm(), so a call at exactly the deadline ends nothing.
  // A timer has to fire at least a millisecond later.
  if (open_ && host.nowMs > open_->deadlineMs) endTransaction(host, kConfirmationTimeout);
}

void ServiceEngine::endTransaction(ServiceHost& host, std::int32_t status) {
  // The transaction stays open through a lost connection: it can still be answered, and it still
  // ends by its answer or its time-out.
  if (status != kConnectionLost) open_.reset();
  // Without a reply port the transaction is closed all the same and the event is only logged,
  // which is why the endTransaction command checks for a port first.
  reply(host, std::nullopt, kTransactionEnd, transactionEnd(status));
}

void ServiceEngine::httpRequest(ServiceHost& host, const QByteArray& bytes, std::int64_t port,
                                std::optional<std::int32_t> scripted) {
  // Counted before any check, so scripted and unreadable requests are included.
  ++httpRequests_;
  const auto* request = verifiedRoot<fb::CreateHttpCommonRequestEvent>(bytes);
  // Here a scripted status is the request status (0 to 4): anything but 0 is answered with it
  // and nothing is sent.
  if (request == nullptr || (scripted && *scripted != 0)) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.ForceDefaults(forcesDefaults());
    // An unreadable request is reported as failed (3) whatever the script says. No code, body or
    // headers are set in this reply.
    const std::int32_t status = request == nullptr ? 3 : *scripted;
    fbb.Finish(fb::CreateCreateHttpCommonRequestResultEvent(
        fbb, fb::EventId::kCreateHttpCommonRequestResult, 0,
        static_cast<fb::CreateHttpCommonRequestStatus>(status)));
    reply(host, port, kHttpResult, finished(fbb));
    return;
  }
  HttpRequest http;
  // A missing URL does not stop the request; it goes on as an empty one.
  http.url = optionalText(request->url()).value_or(std::string());
  http.method = static_cast<std::int32_t>(request->httpMethod());
  http.body = optionalText(request->body());
  http.contentType = optionalText(request->contentType());
  if (const auto* headers = request->headers()) {
    for (const fb::HttpHeader* header : *headers) {
      // A header without a name is skipped, while one without a value is sent with an empty value.
      if (header == nullptr || header->name() == nullptr) continue;
      http.headers.emplace_back(*optionalText(header->name()),
                                optionalText(header->value()).value_or(std::string()));
    }
  }
  http.timeoutSeconds = request->uint15();
  // Performed off the reply thread, so a slow server holds up nothing else; the answer goes to
  // the request's own port.
  const Outbox outbox = host.outbox;
  // The callback can run after this method has returned, so it holds its own copies of the outbox
  // and port and touches neither the engine nor the host. It therefore posts directly instead of
  // through reply().
  performHttpInBackground(std::move(http), [outbox, port](const HttpOutcome& outcome) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.ForceDefaults(forcesDefaults());
    const auto body = bytesOrNone(fbb, outcome.body);
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fb::HttpHeader>>> headers = 0;
    // Headers are absent when no response came, and an empty list when one came without any.
    if (outcome.headers) {
      std::vector<flatbuffers::Offset<fb::HttpHeader>> offsets;
      for (const auto& [name, value] : *outcome.headers) {
        offsets.push_back(fb::CreateHttpHeaderDirect(fbb, name.c_str(), value.c_str()));
      }
      headers = fbb.CreateVector(offsets);
    }
    fbb.Finish(fb::CreateCreateHttpCommonRequestResultEvent(
        fbb, fb::EventId::kCreateHttpCommonRequestResult, 0,
        static_cast<fb::CreateHttpCommonRequestStatus>(outcome.status), outcome.code, body,
        headers));
    outbox.postEvent(port, kHttpResult, finished(fbb));
  });
}

std::optional<QJsonObject> ServiceEngine::runCommand(ServiceHost& host, const QString& name,
                                                     const QJsonObject& command) {
  if (name == QLatin1String("postBanner")) {
    const auto port = host.outbox.replyPort();
    // Checked before anything is queued, so a command that fails here leaves no transaction or
    // message behind.
    if (!port) return QJsonObject{{"ok", false}, {"error", "no reply port"}};
    const int bannerType = command.value("bannerType").toInt(2);
    // Type 2, also the default, queues a transaction and type 0 a display message. Any other type
    // sends the banner with nothing queued behind it.
    if (bannerType == 2) {
      pendingTransactions_.push_back(
          Transaction{command.value("text").toString(), command.value("timeout").toInt(60)});
    } else if (bannerType == 0) {
      pendingMessages_.push_back(command.value("text").toString());
    }
    flatbuffers::FlatBufferBuilder fbb;
    fbb.ForceDefaults(forcesDefaults());
    fbb.Finish(fb::CreateTriggerBannerEvent(fbb, fb::EventId::kTriggerBanner, 0,
                                            static_cast<fb::BannerType>(bannerType)));
    // If posting fails the command reports false, but the queued entry stays and a later request
    // can still fetch it.
    return QJsonObject{{"ok", host.outbox.postEvent(*port, kTriggerBanner, finished(fbb))}};
  }
  if (name == QLatin1String("endTransaction")) {
    if (!open_) return QJsonObject{{"ok", false}, {"error", "no open transaction"}};
    if (!host.outbox.replyPort()) return QJsonObject{{"ok", false}, {"error", "no reply port"}};
    // Without a status the transaction ends as timed out (4). Status 47 reports a lost connection
    // and leaves it open, so the command can be used on it again.
    endTransaction(host, command.value("status").toInt(kConfirmationTimeout));
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("registerAuthCode")) {
    const QByteArray code = command.value("code").toString().toUtf8();
    if (code.isEmpty()) return QJsonObject{{"ok", false}, {"error", "empty code"}};
    // Duplicates are kept: a code registered twice is good for two sign-ins.
    authCodes_.append(code);
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("setIamClaims")) {
    // The list is replaced as a whole, and a command without claims empties it. Somebody signed in
    // sees the new claims on the next request, but enrolment used those present at sign-in.
    claims_.clear();
    for (const auto& value : command.value("claims").toArray()) {
      const QJsonObject claim = value.toObject();
      claims_.append(Claim{optionalString(claim, "name"), optionalString(claim, "value")});
    }
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("setClientData")) {
    // Both fields are set each time, so a command with just a clientId removes the client data,
    // built-in default included.
    clientData_ = optionalString(command, "clientData");
    clientId_ = optionalString(command, "clientId");
    return QJsonObject{{"ok", true}};
  }
  if (name == QLatin1String("setUpdateInformation")) {
    // Starts from defaults instead of update_, so keys left out of the command are reset and do
    // not keep earlier values.
    UpdateInformation update;
    update.status = command.value("status").toInt(0);
    update.downloadUrl = optionalString(command, "downloadUrl");
    update.informationUrl = optionalString(command, "informationUrl");
    update.updateType = command.value("updateType").toInt(0);
    // The digest is given in hex: "0aff" becomes the two bytes 0A and FF. A null here gives an
    // empty digest, unlike the two links, where null means none.
    if (command.contains("digest")) {
      update.digest = QByteArray::fromHex(command.value("digest").toString().toLatin1());
    }
    // Read as a double because toInt() covers only the int range: 3000000000 fits the unsigned
    // field, but toInt() would return its default.
    update.remainingSeconds =
        static_cast<std::uint32_t>(command.value("remainingSeconds").toDouble(0));
    update_ = update;
    return QJsonObject{{"ok", true}};
  }
  // Tells the caller that the name is not one of these commands. A known command that fails
  // returns an object with ok set to false instead.
  return std::nullopt;
}

void ServiceEngine::describe(const PersistentState& persistent, QJsonObject& state) const {
  QJsonArray properties;
  // Values are shown as UTF-8 text for reading. Bytes that are not valid UTF-8 are replaced, so a
  // binary value cannot be recovered from this output.
  for (const StoredProperty& property : persistent.properties) {
    properties.append(QJsonObject{{"name", property.name},
                                  {"owner", property.owner},
                                  {"type", property.type},
                                  {"value", QString::fromUtf8(property.value)}});
  }
  state.insert("properties", properties);
  state.insert("pendingTransactions", static_cast<int>(pendingTransactions_.size()));
  state.insert("pendingDisplayMessages", static_cast<int>(pendingMessages_.size()));
  // Null means that no transaction is open, which keeps that case apart from an open transaction
  // with an empty text.
  state.insert("openTransaction", open_ ? QJsonValue(open_->text) : QJsonValue(QJsonValue::Null));
  state.insert("confirmations", confirmations_);
  state.insert("iamSignedInTenant",
               signedInTenant_ ? QJsonValue(*signedInTenant_) : QJsonValue(QJsonValue::Null));
  state.insert("iamTokenCacheClears", tokenCacheClears_);
  state.insert("httpRequests", httpRequests_);
}

}  // namespace standin
