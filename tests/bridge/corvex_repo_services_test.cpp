// The facade's properties, identity tokens, HTTP requests, update information and transactions,
// performed by the stand-in engine through the real transport.

#include "bridge/device_name/device_name_service.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/domain/event_listener/tms_event_listener.h"
#include "bridge/transport_fixture.h"
#include "core_http_generated.h"
#include "core_identity_tokens_generated.h"
#include "core_properties_objects.h"
#include "core_transactions_generated.h"
#include "fakes/init_model.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "platform/device_name.h"

#include <httplib.h>

#include <QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace rododez::testing {
namespace {

using bridge::CorvexRepo;
using bridge::HttpMethod;
using bridge::HttpRequestModel;
using bridge::HttpResponseStatus;
using bridge::TmsBannerType;

// Passed to the base fixture by the `ServicesTest` constructor, so the suites derived from it use
// the same folder name.
constexpr const char* kServicesFolder = "rododez_services_test";

// Counts the recorded requests with this event id. Records add up until a `clearRecords` command,
// so a test that sends requests while setting up clears them before it relies on a count.
long countOf(int eventId) { return std::ranges::count(requestIds(), eventId); }

// The stored property's value as text, or nothing.
std::optional<QString> property(const QString& name, int owner) {
  for (const auto& value : engineState().value("properties").toArray()) {
    const QJsonObject entry = value.toObject();
    // Name and owner must both match, since a property is looked up per owner: the transaction
    // number is found under owner 1 and not under owner 0.
    if (entry.value("name").toString() == name && entry.value("owner").toInt() == owner) {
      return entry.value("value").toString();
    }
  }
  return std::nullopt;
}

class ServicesTest : public RepoFixture {
 protected:
  ServicesTest() : RepoFixture(QString(kServicesFolder)) {}

  // A failed assertion in here marks the test as failed but returns from this helper alone; the
  // calling test carries on.
  void storeDeviceName(const QString& name) {
    ASSERT_TRUE(QCoro::waitFor(repo_->setDeviceName(std::nullopt, name)));
  }

  // Writes the property as another program could have, without the facade's rules.
  void storeRawDeviceName(const QByteArray& value) {
    events::SetPropertyEventT event;
    event.propertyName = "QV.DeviceName";
    event.propertyValue = std::vector<std::uint8_t>(value.begin(), value.end());
    event.propertyType = schema::PropertyType::k3;
    const auto reply = replyAs<events::SetPropertyResultEventT>(QCoro::waitFor(api_->send(event)));
    ASSERT_TRUE(reply.has_value());
    // Forgets the write just made, so that a later count of request 50 covers the facade's own
    // writes and not this preparation.
    control({{"command", "clearRecords"}});
  }
};

// ---- Device name ----

struct DeviceNameCase {
  const char* name;
  // Nothing means the property is never written, which is a different starting point from an empty
  // string that is stored.
  std::optional<QString> stored;
  QString expected;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const DeviceNameCase& c, std::ostream* out) { *out << c.name; }

class DeviceNamePrefixTest : public ServicesTest,
                             public ::testing::WithParamInterface<DeviceNameCase> {};

TEST_P(DeviceNamePrefixTest, AddsThePrefixOnlyWhereTheProductWordIsMissing) {
  const DeviceNameCase& c = GetParam();
  // A missing name skips the write altogether, so the facade's read meets an engine without the
  // property.
  if (c.stored) storeRawDeviceName(c.stored->toUtf8());
  const auto result = QCoro::waitFor(repo_->getDeviceNameFromServer("PC-7-4711"));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(*result);
  EXPECT_EQ(property("QV.DeviceName", 0), c.expected);
  drain();
  // One write is expected when the name has to change and none when the stored name already fits:
  // "Office PC" becomes "Rododez-Office PC" with one write, "My Rododez" stays with none.
  // `c.stored` is tested first because the comparison dereferences it.
  EXPECT_EQ(countOf(50), c.stored && c.expected == *c.stored ? 0 : 1);
  EXPECT_EQ(countOf(1), 0);
}

// The word may stand anywhere in the name, and the match is case-sensitive, so "rododez box" still
// gets the prefix. With a missing or empty value the name is built from the argument of the call,
// "PC-7-4711".
INSTANTIATE_TEST_SUITE_P(
    Names, DeviceNamePrefixTest,
    ::testing::Values(DeviceNameCase{"missing property", std::nullopt, "Rododez-PC-7-4711"},
                      DeviceNameCase{"empty value", QString(""), "Rododez-PC-7-4711"},
                      DeviceNameCase{"without the word", QString("Office PC"), "Rododez-Office PC"},
                      DeviceNameCase{"word inside", QString("My Rododez"), "My Rododez"},
                      DeviceNameCase{"already prefixed", QString("Rododez-PC"), "Rododez-PC"},
                      DeviceNameCase{"word in lower case only", QString("rododez box"),
                                     "Rododez-rododez box"}));

// The name wins if it is not empty and is then written as given, without a prefix: "PC-042" stays
// "PC-042". Otherwise the prefix is joined to the info text, and if that is missing or empty too,
// to "device".
TEST_F(ServicesTest, SetDeviceNameFallsBackWithoutEverWritingNull) {
  struct Case {
    std::optional<QString> info;
    std::optional<QString> name;
    QString expected;
  };
  const Case cases[] = {{QString("X-1"), QString(""), "Rododez-X-1"},
                        {QString("X-1"), std::nullopt, "Rododez-X-1"},
                        {std::nullopt, std::nullopt, "Rododez-device"},
                        {QString(""), QString(""), "Rododez-device"},
                        {QString("X-1"), QString("PC-042"), "PC-042"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(QCoro::waitFor(repo_->setDeviceName(c.info, c.name)));
    EXPECT_EQ(property("QV.DeviceName", 0), c.expected);
  }
  // The value travels as UTF-8 with property type 3.
  storeDeviceName(QString::fromUtf8("Büro"));
  EXPECT_EQ(property("QV.DeviceName", 0), QString::fromUtf8("Büro"));
  for (const auto& value : engineState().value("properties").toArray()) {
    EXPECT_EQ(value.toObject().value("type").toInt(), 3);
  }
}

TEST_F(ServicesTest, TheDeviceNameSurvivesARestartOfTheProgram) {
  storeDeviceName("Rododez-kept");
  startProcess();
  // Leaves only what the facade sends after the restart in the record. Had the name been lost, the
  // call below would have to write "Rododez-other" and the count of request 50 would be 1.
  control({{"command", "clearRecords"}});
  ASSERT_TRUE(*QCoro::waitFor(repo_->getDeviceNameFromServer("other")));
  EXPECT_EQ(property("QV.DeviceName", 0), QString("Rododez-kept"));
  drain();
  EXPECT_EQ(countOf(50), 0);  // nothing needed writing
}

TEST_F(ServicesTest, TheReadTakesOnlyTheValueWhateverItsStatusAndAFailedWriteIsReported) {
  storeDeviceName("Office");
  // The read's status is not looked at: a failure status without a value reads as no name...
  scriptReply({{"requestId", 49}, {"status", 11}});
  // The scripted reply serves this one read and hides the stored "Office", so the name is built
  // from "info" and overwrites it.
  auto read = QCoro::waitFor(repo_->getDeviceNameFromServer("info"));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(*read);
  EXPECT_EQ(property("QV.DeviceName", 0), QString("Rododez-info"));
  drain();
  EXPECT_EQ(countOf(1), 0);

  // ... and a value that comes with a failure status is still the stored name.
  events::GetPropertyResultEventT withValue;
  // Status and content contradict each other on purpose: the status says there is no such
  // property, while the value holds the bytes of "Lab". The value decides, and the prefix is added
  // to it.
  withValue.status = schema::StatusType::propertyNotExists;
  withValue.propertyValue = std::vector<std::uint8_t>{'L', 'a', 'b'};
  scriptReply(replyWith(49, 57, withValue));
  ASSERT_TRUE(*QCoro::waitFor(repo_->getDeviceNameFromServer("info")));
  EXPECT_EQ(property("QV.DeviceName", 0), QString("Rododez-Lab"));

  // The write's failure is the result, not a blanket true.
  storeDeviceName("Office");
  control({{"command", "clearRecords"}});
  // Has to be scripted after "Office" is stored, because that preparation also sends a request 50
  // and would use up the reply. "Office" lacks the product word, so the check below does need a
  // write and runs into status 26.
  scriptReply({{"requestId", 50}, {"status", 26}});
  auto write = QCoro::waitFor(repo_->getDeviceNameFromServer("info"));
  // The result itself is present and carries false. A refused write is thus an answer to the
  // caller, unlike the undecodable name in the next test, which gives no value at all.
  ASSERT_TRUE(write.has_value());
  EXPECT_FALSE(*write);
  drain();
  EXPECT_EQ(countOf(1), 1);

  // An engine error on the read: false, with a cancel.
  control({{"command", "clearRecords"}});
  scriptReply({{"requestId", 49}, {"error", "engine down"}});
  // No write is attempted after the failed read. The outcome is the value false plus one cancel,
  // just as for the refused write above.
  EXPECT_FALSE(*QCoro::waitFor(repo_->getDeviceNameFromServer("info")));
  drain();
  EXPECT_EQ(countOf(1), 1);
}

TEST_F(ServicesTest, AStoredNameThatIsNotUtf8FailsWithoutWriting) {
  events::GetPropertyResultEventT reply;
  // The byte 0xff cannot occur in UTF-8. The facade must fail here and leave the stored bytes
  // alone, so neither a write (50) nor a cancel (1) is sent.
  reply.propertyValue = std::vector<std::uint8_t>{'P', 0xff, 'C'};
  scriptReply(replyWith(49, 57, reply));
  const auto result = QCoro::waitFor(repo_->getDeviceNameFromServer("info"));
  ASSERT_FALSE(result.has_value());
  drain();
  EXPECT_EQ(countOf(50), 0);
  EXPECT_EQ(countOf(1), 0);
}

// A platform that answers what the test says.
class ScriptedPlatform : public bridge::Flutnathel {
 public:
  explicit ScriptedPlatform(std::optional<QString> name) : name_(std::move(name)) {}
  // Finishes without suspending, so the service gets its answer at once; an empty optional stands
  // for a platform that knows no name.
  QCoro::Task<std::optional<QString>> getDeviceName() override { co_return name_; }

 private:
  std::optional<QString> name_;
};

// The service turns a missing platform name into "device", and as that is not empty the facade
// stores it without a prefix. An empty platform name is passed on as it is, and there the facade's
// own fallback yields "Rododez-device".
TEST_F(ServicesTest, DeviceNameServiceWritesThePlatformNameUnchanged) {
  struct Case {
    std::optional<QString> platform;
    QString name;
    QString stored;
  };
  const Case cases[] = {{std::nullopt, "device", "device"},
                        {QString("PC-042"), "PC-042", "PC-042"},
                        {QString(""), "", "Rododez-device"}};
  for (const Case& c : cases) {
    // A new service for each row, since it takes over the platform object that holds the row's
    // answer.
    bridge::DeviceNameService service(*repo_, std::make_unique<ScriptedPlatform>(c.platform));
    const QString name = QCoro::waitFor(service.getDeviceName());
    EXPECT_EQ(name, c.name);
    EXPECT_TRUE(QCoro::waitFor(service.setDeviceName(name)));
    EXPECT_EQ(property("QV.DeviceName", 0), c.stored);
  }
}

TEST(DeviceNamePlatform, IsTheMachineHostName) {
  const QString host = QSysInfo::machineHostName();
  // An empty host name must be reported as no name at all, which is what lets the callers'
  // fallbacks apply.
  EXPECT_EQ(platform::getDeviceName(), host.isEmpty() ? std::nullopt : std::optional(host));
}

// ---- Login transaction number ----

TEST_F(ServicesTest, TheTransactionNumberIsStoredAsBase64Characters) {
  struct Case {
    const char* number;
    const char* base64;
  };
  const Case cases[] = {{"1234", "MTIzNA=="}, {"12345", "MTIzNDU="}, {"123456", "MTIzNDU2"}};
  for (const Case& c : cases) {
    // The result is the Base64 text as bytes, not the decoded number.
    const std::vector<std::uint8_t> encoded = CorvexRepo::encodedTransactionId(c.number);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), c.base64);
    // Base64 turns each started group of three bytes into four characters. Numbers of 4, 5 and 6
    // characters all need two groups, so they all give 8.
    EXPECT_EQ(encoded.size(), 8U);
    EXPECT_TRUE(QCoro::waitFor(repo_->sendLoginTransaction(c.number)));
    EXPECT_EQ(property("QV.fcmQrCodeNonce", 1), QString(c.base64));
  }
  // The number belongs to owner 1 alone. Looking it up under owner 0, where the device name is
  // kept, must find nothing.
  EXPECT_EQ(property("QV.fcmQrCodeNonce", 0), std::nullopt);
}

TEST_F(ServicesTest, TheTransactionNumberIsKeptInMemoryOnlyAndNeverRecorded) {
  storeDeviceName("Rododez-kept");
  // The device name was written with request 50 as well, so it is removed from the record before
  // the number is sent.
  control({{"command", "clearRecords"}});
  ASSERT_TRUE(QCoro::waitFor(repo_->sendLoginTransaction("QW12ER")));
  const QByteArray base64 = "UVcxMkVS";
  EXPECT_EQ(property("QV.fcmQrCodeNonce", 1), QString(base64));
  drain();
  // The request record keeps the property's name and overwrites its value.
  const QByteArray recorded = lastRequestBytes(50);
  ASSERT_FALSE(recorded.isEmpty());
  EXPECT_TRUE(recorded.contains("QV.fcmQrCodeNonce"));
  EXPECT_FALSE(recorded.contains(base64));
  // The overwritten value keeps its length: eight characters become eight asterisks.
  EXPECT_TRUE(recorded.contains(QByteArray(base64.size(), '*')));
  // Nothing under the engine's storage holds it, in any form the file might use.
  QDirIterator files(dataHome_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  int searched = 0;
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Counted because an empty folder would let the loop pass without having examined anything;
    // the check after the loop demands at least one file.
    ++searched;
    EXPECT_FALSE(content.contains(base64)) << file.fileName().toStdString();
    // Covers a file that encodes property values once more in Base64, where the plain search above
    // would not find the number.
    EXPECT_FALSE(content.contains(base64.toBase64())) << file.fileName().toStdString();
    EXPECT_FALSE(content.contains("fcmQrCodeNonce")) << file.fileName().toStdString();
  }
  EXPECT_GT(searched, 0);
  // A restarted engine has forgotten it, and still knows the device name.
  startProcess();
  EXPECT_EQ(property("QV.fcmQrCodeNonce", 1), std::nullopt);
  // The device name acts as the counter-check: the restarted engine did load its storage, so the
  // missing number was not lost with everything else.
  EXPECT_EQ(property("QV.DeviceName", 0), QString("Rododez-kept"));
}

// An engine error yields false without a cancel, whereas a reply with a failure status, here 35,
// yields false and one cancel. The device name check differs, as it cancels in both cases.
TEST_F(ServicesTest, TheTransactionNumberCancelsOnlyOnARefusal) {
  scriptReply({{"requestId", 50}, {"error", "engine down"}});
  EXPECT_FALSE(QCoro::waitFor(repo_->sendLoginTransaction("1234")));
  drain();
  EXPECT_EQ(countOf(1), 0);
  scriptReply({{"requestId", 50}, {"status", 35}});
  EXPECT_FALSE(QCoro::waitFor(repo_->sendLoginTransaction("1234")));
  drain();
  EXPECT_EQ(countOf(1), 1);
}

// ---- Identity tokens ----

TEST_F(ServicesTest, OnlyARegisteredCodeSignsInAndEachCodeOnlyOnce) {
  control({{"command", "registerAuthCode"}, {"code", "code-1"}});
  // The unknown code is tried first, to show that a refused attempt leaves the registered code
  // usable.
  auto unknown = QCoro::waitFor(repo_->setAuthCode("code-2", "client-a", "tenant-a"));
  ASSERT_TRUE(unknown.has_value());
  EXPECT_FALSE(*unknown);
  auto accepted = QCoro::waitFor(repo_->setAuthCode("code-1", "client-a", "tenant-a"));
  ASSERT_TRUE(accepted.has_value());
  EXPECT_TRUE(*accepted);
  EXPECT_EQ(engineState().value("iamSignedInTenant").toString(), "tenant-a");
  // The code was used up by the sign-in above. This repeated attempt is also the latest request
  // 211, so it is the one whose bytes are examined next.
  EXPECT_FALSE(*QCoro::waitFor(repo_->setAuthCode("code-1", "client-a", "tenant-a")));

  // Tenant in slot 2, client id in slot 5, the code in slot 4 (overwritten in the record).
  const QByteArray bytes = lastRequestBytes(211);
  const auto* request = flatbuffers::GetRoot<schema::SetAuthorisationCodeEvent>(bytes.constData());
  EXPECT_STREQ(request->tenantId()->c_str(), "tenant-a");
  EXPECT_STREQ(request->clientId()->c_str(), "client-a");
  // "code-1" has six characters and appears as six asterisks, while tenant and client id stay
  // readable in the record.
  EXPECT_STREQ(request->authorisationCode()->c_str(), "******");
  EXPECT_EQ(request->authenticationMode(), schema::AuthenticationMode::k0);
}

// The refusal is the value false, not a failed result, and no request 211 leaves the facade.
TEST_F(ServicesTest, AnEmptyCodeIsRefusedWithoutAskingTheEngine) {
  auto result = QCoro::waitFor(repo_->setAuthCode("", "client", "tenant"));
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
  drain();
  EXPECT_EQ(countOf(211), 0);
}

TEST_F(ServicesTest, ClaimsKeepTheFirstPlaceAndTheLastValueAndDropNamelessOnes) {
  control({{"command", "registerAuthCode"}, {"code", "c"}});
  // "sub" comes twice and keeps its first place with the later value "u-2". The entry without a
  // name disappears, and "given_name" without a value stays in the list with an empty optional.
  control({{"command", "setIamClaims"},
           {"claims", QJsonArray{QJsonObject{{"name", "sub"}, {"value", "u-1"}},
                                 QJsonObject{{"value", "orphan"}},
                                 QJsonObject{{"name", "email"}, {"value", "a@b.c"}},
                                 QJsonObject{{"name", "sub"}, {"value", "u-2"}},
                                 QJsonObject{{"name", "given_name"}}}}});
  // The sign-in is needed before the query, as an engine without a signed-in user answers with no
  // claims.
  ASSERT_TRUE(*QCoro::waitFor(repo_->setAuthCode("c", "client", "t1")));
  const auto claims = QCoro::waitFor(repo_->getIamAccessTokenClaims());
  ASSERT_TRUE(claims.has_value()) << claims.errorText().toStdString();
  const bridge::IamTokenClaims expected{
      {"sub", QString("u-2")}, {"email", QString("a@b.c")}, {"given_name", std::nullopt}};
  EXPECT_EQ(*claims, expected);

  control({{"command", "setIamClaims"}, {"claims", QJsonArray{}}});
  const auto none = QCoro::waitFor(repo_->getIamAccessTokenClaims());
  // An empty claim list is a successful answer with an empty container, not a failure.
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->isEmpty());
}

TEST_F(ServicesTest, ClaimsAndTokensAreTakenFromTheReplyWhateverItsStatus) {
  // Not signed in: the engine answers "login required" with no claims and no token.
  const auto claims = QCoro::waitFor(repo_->getIamAccessTokenClaims());
  ASSERT_TRUE(claims.has_value()) << claims.errorText().toStdString();
  EXPECT_TRUE(claims->isEmpty());
  const auto noToken = QCoro::waitFor(repo_->getAccessToken());
  // Two levels are checked: the exchange succeeded, and the optional inside it is empty because
  // the reply had no token.
  ASSERT_TRUE(noToken.has_value());
  EXPECT_EQ(*noToken, std::nullopt);

  // The status is not looked at: what the reply carries is what the caller gets.
  events::ExchangeIamTokenResultEventT refused;
  // A failure status together with a token. The caller still receives "stale", so whoever uses the
  // token cannot infer from its presence that the engine accepted the request.
  refused.status = schema::StatusType::invalidToken;
  refused.token = "stale";
  scriptReply(replyWith(224, 225, refused));
  EXPECT_EQ(*QCoro::waitFor(repo_->getAccessToken()), QString("stale"));

  control({{"command", "registerAuthCode"}, {"code", "c"}});
  ASSERT_TRUE(*QCoro::waitFor(repo_->setAuthCode("c", "client", "t1")));
  // The scripted reply has been used up, so this token comes from the signed-in engine itself.
  const auto token = QCoro::waitFor(repo_->getAccessToken());
  ASSERT_TRUE(token.has_value());
  ASSERT_TRUE(*token);
  EXPECT_EQ((*token)->size(), 64);
  const QByteArray bytes = lastRequestBytes(224);
  const auto* request = flatbuffers::GetRoot<schema::ExchangeIamTokenEvent>(bytes.constData());
  EXPECT_STREQ(request->audience()->c_str(), "IDPLogin");
  EXPECT_FALSE(request->bool3());
  // Slot 3 is written although it is false.
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(request)->CheckField(
      schema::ExchangeIamTokenEvent::VT_BOOL3));

  // Clearing the cache signs out.
  EXPECT_TRUE(QCoro::waitFor(repo_->clearIamTokenCache({QString("u-1"), QString("t1")})));
  // Asking again shows the effect of the clearing: the same call that gave a token before now
  // gives none.
  EXPECT_EQ(*QCoro::waitFor(repo_->getAccessToken()), std::nullopt);
  EXPECT_EQ(engineState().value("iamTokenCacheClears").toInt(), 1);
  const QByteArray clear = lastRequestBytes(202);
  const auto* clearRequest =
      flatbuffers::GetRoot<schema::ClearIamTokenCacheEvent>(clear.constData());
  // The facade call names the user id first and the tenant second. Both are strings, so swapping
  // them would compile, and these two checks are what catches it.
  EXPECT_STREQ(clearRequest->user()->tenantId()->c_str(), "t1");
  EXPECT_STREQ(clearRequest->user()->userId()->c_str(), "u-1");
}

// `script` is the reply the engine gives to the row's request, `run` performs one facade operation
// and turns its outcome into text, and `expected` is that text. Operations with different result
// types can thus share one table.
struct IdentityFailureCase {
  const char* name;
  QJsonObject script;
  std::function<QString(CorvexRepo&)> run;
  QString expected;
};

void PrintTo(const IdentityFailureCase& c, std::ostream* out) { *out << c.name; }

class IdentityFailureTest : public ServicesTest,
                            public ::testing::WithParamInterface<IdentityFailureCase> {};

TEST_P(IdentityFailureTest, TakesThePathOfItsRow) {
  const IdentityFailureCase& c = GetParam();
  // Must be in place before the operation runs, because the operation sends its request straight
  // away.
  scriptReply(c.script);
  EXPECT_EQ(c.run(*repo_), c.expected);
  drain();
  EXPECT_EQ(countOf(1), 0);  // none of these operations cancels
}

// Keeps three outcomes apart: "true", "false" and "fail:" with the error text. A refusal delivered
// as a value would otherwise look like a failed exchange.
QString runSetAuthCode(CorvexRepo& repo) {
  const auto result = QCoro::waitFor(repo.setAuthCode("c", "client", "t"));
  return result ? QString(*result ? "true" : "false") : "fail:" + result.errorText();
}
QString runClaims(CorvexRepo& repo) {
  const auto result = QCoro::waitFor(repo.getIamAccessTokenClaims());
  return result ? QString("claims") : "fail:" + result.errorText();
}
QString runToken(CorvexRepo& repo) {
  const auto result = QCoro::waitFor(repo.getAccessToken());
  if (!result) return "fail:" + result.errorText();
  // The outer dereference reaches the optional token and the second one its text; an exchange
  // without a token reads as "nothing".
  return *result ? **result : QString("nothing");
}
// This operation gives no error text, so a failure can only show as "nothing". A missing field
// inside a delivered result shows as "-" instead.
QString runClientData(CorvexRepo& repo) {
  const auto result = QCoro::waitFor(repo.getVyrClientData("t"));
  if (!result) return "nothing";
  return QString::fromStdString(result->clientData.value_or("-") + "/" +
                                result->clientId.value_or("-"));
}
QString runClearCache(CorvexRepo& repo) {
  return QCoro::waitFor(repo.clearIamTokenCache({QString("u"), QString("t")})) ? "true" : "false";
}
// Looks only at whether information arrived, since the failure rows do not depend on its content.
QString runUpdate(CorvexRepo& repo) {
  return QCoro::waitFor(repo.getUpdateInformation()) ? "information" : "nothing";
}

// A well-formed reply of the wrong class, a data entry result with id 93, for whichever request id
// is given. It exercises the check of the reply's type rather than its status.
QJsonObject otherClassFor(int id) { return replyWith(id, 93, events::SetDataEntryResultEventT()); }

// The operations react differently to a reply of another class: the authorisation code gives
// false, the claims a general error, and the token a text naming both classes. Texts are compared
// whole, so the wording, spelling included, is part of the behaviour to keep.
INSTANTIATE_TEST_SUITE_P(
    Rows, IdentityFailureTest,
    ::testing::Values(
        IdentityFailureCase{"auth code error", errorFor(211), runSetAuthCode,
                            "fail:SetAuthorisationCodeEventT failed with error: " + kDown},
        IdentityFailureCase{"auth code other class", otherClassFor(211), runSetAuthCode, "false"},
        IdentityFailureCase{
            "auth code refused", {{"requestId", 211}, {"status", 9}}, runSetAuthCode, "false"},
        IdentityFailureCase{"claims error", errorFor(207), runClaims,
                            "fail:GetIamAccessTokenClaimsEventT failed with error: " + kDown},
        IdentityFailureCase{"claims other class", otherClassFor(207), runClaims,
                            "fail:SdkEventException"},
        IdentityFailureCase{"token error", errorFor(224), runToken,
                            "fail:ExchangeIamTokenEventT failed with error: " + kDown},
        IdentityFailureCase{"token other class", otherClassFor(224), runToken,
                            "fail:Got unexcpected response Instance of 'SetDataEntryResultEventT' "
                            "for ExchangeIamTokenEventT"},
        IdentityFailureCase{"client data",
                            {{"requestId", 209}, {"status", 0}},
                            runClientData,
                            "standin-client-data/standin-client-id"},
        IdentityFailureCase{"client data error", errorFor(209), runClientData, "nothing"},
        IdentityFailureCase{"client data other class", otherClassFor(209), runClientData,
                            "nothing"},
        IdentityFailureCase{"clear cache error", errorFor(202), runClearCache, "false"},
        IdentityFailureCase{"clear cache other class", otherClassFor(202), runClearCache, "false"},
        IdentityFailureCase{"update error", errorFor(21), runUpdate, "nothing"},
        IdentityFailureCase{"update other class", otherClassFor(21), runUpdate, "nothing"}));

// ---- Update information ----

TEST_F(ServicesTest, UpdateInformationIsScriptable) {
  // Two hexadecimal digits make one byte, so 32 repeats are 64 digits and arrive as 32 bytes of
  // 0xab.
  const QString digest = QString("ab").repeated(32);
  control({{"command", "setUpdateInformation"},
           {"status", 1},
           {"downloadUrl", "https://updates.example/rododez.msi"},
           {"informationUrl", "https://updates.example/notes"},
           {"digest", digest},
           {"remainingSeconds", 4294967295.0}});
  const auto info = QCoro::waitFor(repo_->getUpdateInformation());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, schema::StatusType::updateAvailable);
  EXPECT_EQ(info->downloadUrl, "https://updates.example/rododez.msi");
  EXPECT_EQ(info->informationUrl, "https://updates.example/notes");
  ASSERT_TRUE(info->installerDigest);
  EXPECT_EQ(info->installerDigest->size(), 32U);
  EXPECT_EQ(info->installerDigest->at(0), 0xab);
  // The largest unsigned 32-bit value, 2^32 - 1. It would not survive a signed 32-bit type on the
  // way, while the double used in the command holds it exactly.
  EXPECT_EQ(info->remainingSeconds, 4294967295U);
  drain();
  // This request is recorded as sent on the synchronous path, unlike the transaction requests
  // further down.
  EXPECT_EQ(requests().last().toObject().value("sync").toBool(), true);

  // Leaving the fields out of the command takes the earlier values away again, so the optional
  // fields must arrive empty rather than as empty strings.
  control({{"command", "setUpdateInformation"}});
  const auto plain = QCoro::waitFor(repo_->getUpdateInformation());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->downloadUrl, std::nullopt);
  EXPECT_EQ(plain->installerDigest, std::nullopt);
}

// ---- Transactions ----

void answerWith(CorvexRepo& repo, bridge::RequestType type, const QString& text) {
  // The call has no result to wait for. What the answer led to becomes visible through the
  // listener's streams, which is why pending work is drained before returning.
  repo.triggerDisplayConfirmation({bridge::confirmationTypeOf(type), text});
  drain();
}

// Joins four streams of the listener into one journal of short texts. Tests can therefore compare
// both what arrived and in which order, even across different streams.
class TransactionTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // Needs the base set-up to have run, as it uses `api_`.
    api_->addListener(&listener_);
    subscriptions_.push_back(
        listener_.tmsStream().listen([this](const bridge::TransactionModel& m) {
          // Writes text and time-out together, so a transaction "T" with 30 seconds appears as
          // "request:T/30".
          journal_.push_back("request:" + m.text.toStdString() + "/" + std::to_string(m.timeout));
        }));
    subscriptions_.push_back(
        listener_.tmsResultStream().listen([this](const bridge::TransactionResult& r) {
          journal_.push_back(toString(r).toStdString());
        }));
    subscriptions_.push_back(listener_.triggerRequestStream().listen(
        [this](const TmsBannerType& b) { journal_.push_back(b.type().toStdString()); }));
    subscriptions_.push_back(
        listener_.displayMessageResultStream().listen([this](const bridge::DisplayMessageModel& m) {
          journal_.push_back("message:" + m.text.toStdString());
        }));
  }
  void TearDown() override {
    // The listener is taken off while `api_` is still in use by the fixture, before the base class
    // tears down.
    api_->removeListener(&listener_);
    ServicesTest::TearDown();
  }

  void answer(bridge::RequestType type, const QString& text) { answerWith(*repo_, type, text); }

  // Declared before the subscriptions and therefore destroyed after them, so the streams outlive
  // what listens to them.
  bridge::TmsEventListener listener_;
  std::vector<platform::Subscription> subscriptions_;
  std::vector<std::string> journal_;
};

TEST_F(TransactionTest, APushedTransactionIsShownAndAccepted) {
  // Posting the banner only announces the transaction: the journal holds its type. The text and
  // the time-out follow once the facade starts it.
  control({{"command", "postBanner"}, {"bannerType", 2}, {"text", "Pay 10 CHF"}, {"timeout", 120}});
  drain();
  EXPECT_EQ(journal_, std::vector<std::string>{"Transaction"});
  // Only what follows the announcement should be in the record, so that start and answer are its
  // two entries.
  control({{"command", "clearRecords"}});
  repo_->startTransaction(TmsBannerType::transaction());
  drain();
  answer(bridge::RequestType::ok, "Pay 10 CHF");
  EXPECT_EQ(journal_, (std::vector<std::string>{"Transaction", "request:Pay 10 CHF/120",
                                                "TransactionResult.success"}));
  // 14 then 16, both on the asynchronous path.
  const QJsonArray sent = requests();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].toObject().value("eventId").toInt(), 14);
  EXPECT_EQ(sent[1].toObject().value("eventId").toInt(), 16);
  EXPECT_FALSE(sent[0].toObject().value("sync").toBool());
  EXPECT_FALSE(sent[1].toObject().value("sync").toBool());
  const QByteArray bytes =
      QByteArray::fromBase64(sent[1].toObject().value("bytes").toString().toLatin1());
  const auto* confirmation =
      flatbuffers::GetRoot<schema::DisplayConfirmationEvent>(bytes.constData());
  EXPECT_EQ(confirmation->confirmationType(), schema::ConfirmationType::kOk);
  EXPECT_STREQ(confirmation->text()->c_str(), "Pay 10 CHF");
  // The key must be present and null. A missing key would read as undefined, which does not equal
  // null.
  EXPECT_EQ(engineState().value("openTransaction"), QJsonValue(QJsonValue::Null));
}

// `act` is whatever happens while the transaction is open, an answer by the user or an event in
// the engine, and `result` is the last journal entry it must lead to.
struct EndCase {
  const char* name;
  std::function<void(CorvexRepo&)> act;
  std::string result;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class TransactionEndTest : public TransactionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TransactionEndTest, EndsAsTheAnswerOrTheEngineSays) {
  control({{"command", "postBanner"}, {"bannerType", 2}, {"text", "T"}, {"timeout", 30}});
  repo_->startTransaction(TmsBannerType::transaction());
  // The transaction must be open before the row acts on it, otherwise an answer or an end would
  // have nothing to refer to.
  drain();
  GetParam().act(*repo_);
  drain();
  // A fatal check, because `back()` on an empty vector is undefined.
  ASSERT_FALSE(journal_.empty());
  EXPECT_EQ(journal_.back(), GetParam().result);
}

// In the row "answered after expiry" the clock moves 31 seconds past a 30-second transaction, so
// even an approval ends as timed out. Ended by the engine, it counts as timed out without a given
// status and as a lost connection with status 47.
INSTANTIATE_TEST_SUITE_P(
    Ends, TransactionEndTest,
    ::testing::Values(
        EndCase{"declined",
                [](CorvexRepo& repo) { answerWith(repo, bridge::RequestType::cancel, "T"); },
                "TransactionResult.failure"},
        EndCase{"answered as timed out",
                [](CorvexRepo& repo) { answerWith(repo, bridge::RequestType::timeout, "T"); },
                "TransactionResult.timeOut"},
        EndCase{"answered after expiry",
                [](CorvexRepo& repo) {
                  // The clock has to move before the answer is sent; the other way round the
                  // approval would be in time.
                  control({{"command", "advanceClock"}, {"seconds", 31}});
                  answerWith(repo, bridge::RequestType::ok, "T");
                },
                "TransactionResult.timeOut"},
        EndCase{"expired by the engine",
                [](CorvexRepo&) {
                  control({{"command", "endTransaction"}});
                },
                "TransactionResult.timeOut"},
        EndCase{"connection lost",
                [](CorvexRepo&) {
                  control({{"command", "endTransaction"}, {"status", 47}});
                },
                "TransactionResult.connectionLost"}));

// With its clock stopped the engine runs a transaction out on the test's time alone: real time
// going past the time-out ends nothing and an answer then is in time; only `advanceClock` past it
// expires the next one. (The program and the demo keep the engine's real clock.)
TEST_F(TransactionTest, AStoppedClockRunsATransactionOutOnlyWhenTheTestMovesIt) {
  ASSERT_TRUE(control({{"command", "freezeClock"}, {"enabled", true}}).value("ok").toBool());
  control({{"command", "postBanner"}, {"bannerType", 2}, {"text", "T"}, {"timeout", 1}});
  repo_->startTransaction(TmsBannerType::transaction());
  drain();
  // Real time passes the transaction's one second: what this test is about.
  const auto start = std::chrono::steady_clock::now();
  // Waits 1.5 seconds against a time-out of one. Draining in every round gives a wrongly sent end
  // the chance to reach the journal, where the next check would see it.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    drain();
  }
  EXPECT_EQ(journal_.back(), "request:T/1");
  EXPECT_EQ(engineState().value("openTransaction").toString(), "T");
  answer(bridge::RequestType::ok, "T");
  EXPECT_EQ(journal_.back(), "TransactionResult.success");

  // A second transaction, again with one second, follows on the same stopped clock. The real time
  // spent above must not count against it.
  control({{"command", "postBanner"}, {"bannerType", 2}, {"text", "U"}, {"timeout", 1}});
  repo_->startTransaction(TmsBannerType::transaction());
  drain();
  EXPECT_EQ(journal_.back(), "request:U/1");
  // Two seconds on the engine's clock exceed the time-out of one, so the end arrives with no real
  // waiting.
  control({{"command", "advanceClock"}, {"seconds", 2}});
  drain();
  EXPECT_EQ(journal_.back(), "TransactionResult.timeOut");
  // Running again, the clock goes on from where it stood.
  EXPECT_TRUE(control({{"command", "freezeClock"}, {"enabled", false}}).value("ok").toBool());
}

TEST_F(TransactionTest, AnAnswerForAnotherTextDoesNotEndTheTransaction) {
  control({{"command", "postBanner"}, {"bannerType", 2}, {"text", "T"}, {"timeout", 30}});
  repo_->startTransaction(TmsBannerType::transaction());
  drain();
  // The answer carries the text it refers to. As it differs from the open "T", the engine keeps
  // the transaction open and the last journal entry remains the request.
  answer(bridge::RequestType::ok, "other");
  EXPECT_EQ(journal_.back(), "request:T/30");
  EXPECT_EQ(engineState().value("openTransaction").toString(), "T");
}

TEST_F(TransactionTest, ADisplayMessageBannerStartsWith13) {
  control({{"command", "postBanner"}, {"bannerType", 0}, {"text", "nonce 42"}});
  drain();
  control({{"command", "clearRecords"}});
  repo_->startTransaction(TmsBannerType::displayMessage());
  drain();
  EXPECT_EQ(journal_, (std::vector<std::string>{"DisplayMessage", "message:nonce 42"}));
  // A display message needs the start request alone; no confirmation with 16 follows it.
  EXPECT_EQ(requestIds(), std::vector<int>{13});
  // With nothing pending a start of 14 ends at once, and nothing waits for it.
  control({{"command", "clearRecords"}});
  repo_->startTransaction(TmsBannerType::transaction());
  drain();
  EXPECT_EQ(requestIds(), std::vector<int>{14});
  EXPECT_EQ(journal_.back(), "TransactionResult.failure");
  // The immediate end must also clear the wait registered for the reply, otherwise it would stay
  // behind for an answer that never comes.
  EXPECT_EQ(api_->wrapper().pendingAsyncWaits(), 0U);
}

// ---- HTTP ----

// A web server on 127.0.0.1 with an ephemeral port, for the engine's HTTP requests.
class LocalServer {
 public:
  LocalServer() {
    // Sends back the body, the test header and the content type joined by "|", so one comparison
    // of the response proves that all three reached the server.
    server_.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 201;
      response.set_header("X-Echo-Method", request.method);
      response.set_content(request.body + "|" + request.get_header_value("X-Test") + "|" +
                               request.get_header_value("Content-Type"),
                           "text/plain");
    });
    server_.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/target");
    });
    server_.Get("/target", [this](const httplib::Request&, httplib::Response& response) {
      // Runs on a server thread while the test reads the counter, hence the atomic type.
      ++targetHits;
      response.set_content("target", "text/plain");
    });
    server_.Get("/cookie", [](const httplib::Request& request, httplib::Response& response) {
      response.set_header("Set-Cookie", "session=s1; Path=/");
      // Returns the cookie header it received. The first visit sets a cookie, so a client that
      // kept it would show it in the body of the second response.
      response.set_content(request.get_header_value("Cookie"), "text/plain");
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
      // Longer than the one-second time-out of the test that uses this path, so the client gives
      // up first.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      response.set_content("late", "text/plain");
    });
    // Binding happens here, before the thread starts, so the port chosen by the system is known
    // and `url` works as soon as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the accept loop runs would be missed and the join would never return.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() { stop(); }
  void stop() {
    server_.stop();
    // The join is required, as destroying a thread that is still joinable ends the program. The
    // check makes a second call, such as the destructor's after an explicit stop, harmless.
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
  }

  std::atomic<int> targetHits{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Fills in what the tests have in common and leaves the headers, the body and the content type at
// their defaults, so a test sets only what it is about.
HttpRequestModel requestTo(const QString& url, HttpMethod method = HttpMethod::get) {
  HttpRequestModel request;
  request.url = url;
  request.method = method;
  request.requestBytes = bridge::httpRequestConstantBytes();
  return request;
}

// Gives nothing both when the response has no headers at all and when the name is absent. The
// comparison is case-sensitive, so names are passed in lower case, the form in which the facade
// delivers them.
std::optional<QString> header(const bridge::HttpResponseModel& response, const char* name) {
  if (!response.headers) return std::nullopt;
  for (const auto& [key, value] : *response.headers) {
    if (key == QLatin1String(name)) return value;
  }
  return std::nullopt;
}

TEST_F(ServicesTest, AnHttpRequestWithHeadersAndBodyIsPerformed) {
  LocalServer server;
  HttpRequestModel request = requestTo(server.url("/echo"), HttpMethod::post);
  request.body = "user=a&pass=secret";
  request.contentType = "application/x-www-form-urlencoded";
  request.headers = {{"X-Test", "value-1"}};
  const auto response = QCoro::waitFor(repo_->createHttpRequest(request));
  ASSERT_TRUE(response.has_value()) << response.errorText().toStdString();
  EXPECT_EQ(response->status, HttpResponseStatus::success);
  EXPECT_EQ(response->statusCode, 201);
  ASSERT_TRUE(response->body);
  // Body, header value and content type in the order in which the echo handler joins them.
  EXPECT_EQ(*response->body, "user=a&pass=secret|value-1|application/x-www-form-urlencoded");
  // The server set "X-Echo-Method"; it is found under its lower-case name only.
  EXPECT_EQ(header(*response, "x-echo-method"), QString("POST"));
  for (const auto& [key, value] : *response->headers) {
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, key->toLower());
  }
  // The body, the header values and the request constant stay out of the engine's record.
  const QByteArray record = lastRequestBytes(147);
  EXPECT_FALSE(record.contains("secret"));
  EXPECT_FALSE(record.contains("value-1"));
  const QByteArray constant(
      reinterpret_cast<const char*>(bridge::httpRequestConstantBytes().data()), 8);
  EXPECT_FALSE(record.contains(constant));
  // The record can still be read as a FlatBuffer after the overwriting, as its structure is
  // untouched.
  const auto* sent = flatbuffers::GetRoot<schema::CreateHttpCommonRequestEvent>(record.constData());
  // Reading 30 alone would not show that the field was sent, because an absent field reads as its
  // default. `CheckField` proves that it travelled.
  EXPECT_EQ(sent->uint15(), 30U);
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(sent)->CheckField(
      schema::CreateHttpCommonRequestEvent::VT_UINT15));
  EXPECT_FALSE(sent->bool13());
}

TEST_F(ServicesTest, RedirectsAreNotFollowedAndCookiesNotKept) {
  LocalServer server;
  const auto redirect =
      QCoro::waitFor(repo_->createHttpRequest(requestTo(server.url("/redirect"))));
  ASSERT_TRUE(redirect.has_value());
  // Success describes the exchange and not the HTTP code: a 302 is handed to the caller as it is,
  // with its target in the "location" header.
  EXPECT_EQ(redirect->status, HttpResponseStatus::success);
  EXPECT_EQ(redirect->statusCode, 302);
  EXPECT_EQ(header(*redirect, "location"), QString("/target"));
  // The handler behind the redirect was never reached, which rules out a client that follows it
  // and still reports the first response.
  EXPECT_EQ(server.targetHits.load(), 0);

  const auto first = QCoro::waitFor(repo_->createHttpRequest(requestTo(server.url("/cookie"))));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(header(*first, "set-cookie"), QString("session=s1; Path=/"));
  const auto second = QCoro::waitFor(repo_->createHttpRequest(requestTo(server.url("/cookie"))));
  ASSERT_TRUE(second.has_value());
  // The body is present but empty, meaning the server saw no cookie on the second visit.
  EXPECT_EQ(second->body, QByteArray(""));
}

TEST_F(ServicesTest, AnEmptyHeaderMapIsSentAsAnEmptyVector) {
  LocalServer server;
  ASSERT_TRUE(QCoro::waitFor(repo_->createHttpRequest(requestTo(server.url("/target")))));
  const QByteArray record = lastRequestBytes(147);
  const auto* sent = flatbuffers::GetRoot<schema::CreateHttpCommonRequestEvent>(record.constData());
  // A vector that was left out would read as null, whereas an empty one is present with size 0.
  // The two differ on the wire, so presence is checked before the size.
  ASSERT_NE(sent->headers(), nullptr);
  EXPECT_EQ(sent->headers()->size(), 0U);
  ASSERT_NE(sent->requestBytes(), nullptr);
  EXPECT_EQ(sent->requestBytes()->size(), 8U);
}

TEST_F(ServicesTest, ASlowServerTimesOutAfterTheRequestsOwnTimeOut) {
  LocalServer server;
  // The slot-15 time-out shortened to one second, sent as the engine request itself.
  events::CreateHttpCommonRequestEventT event = requestTo(server.url("/slow")).toEvent();
  // One second against a handler that sleeps for three.
  event.uint15 = 1;
  const auto reply =
      replyAs<events::CreateHttpCommonRequestResultEventT>(QCoro::waitFor(api_->send(event)));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)->status, schema::CreateHttpCommonRequestStatus::kTimeout);
  // The facade passes the engine's time-out on as a response, not a failure.
  scriptReply({{"requestId", 147}, {"status", 4}});
  // Answered by the scripted status 4, so this second half needs no real waiting although it names
  // the slow path.
  const auto response = QCoro::waitFor(repo_->createHttpRequest(requestTo(server.url("/slow"))));
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, HttpResponseStatus::timeout);
  EXPECT_EQ(response->headers, std::nullopt);
}

TEST_F(ServicesTest, AnUnreachablePortOrAForeignSchemeIsNoSuccess) {
  QString url;
  {
    // The inner scope destroys the server before the request is made, which leaves a valid address
    // with nobody listening on its port.
    LocalServer server;
    url = server.url("/target");
  }
  const auto unreachable = QCoro::waitFor(repo_->createHttpRequest(requestTo(url)));
  ASSERT_TRUE(unreachable.has_value());
  EXPECT_EQ(unreachable->status, HttpResponseStatus::serverNotRechable);
  EXPECT_EQ(unreachable->statusCode, 0);

  // The engine must not open a local file through this request: the status is a failure and there
  // is no body.
  const auto file = QCoro::waitFor(repo_->createHttpRequest(requestTo("file:///etc/hostname")));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->status, HttpResponseStatus::failed);
  EXPECT_EQ(file->body, std::nullopt);
}

TEST_F(ServicesTest, HttpFailuresOfTheExchangeAreReportedWithTheirTexts) {
  scriptReply({{"requestId", 147}, {"error", "engine down"}});
  // The reply is scripted, so no server is needed behind the address. An engine error and a reply
  // of another class both become a failed result, each with its own text.
  const auto error = QCoro::waitFor(repo_->createHttpRequest(requestTo("https://x.example/")));
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(error.errorText(), "CreateHttpCommonRequestEventT failed with error: " + kDown);
  scriptReply(otherClassFor(147));
  const auto other = QCoro::waitFor(repo_->createHttpRequest(requestTo("https://x.example/")));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.errorText(),
            "Got unexcpected response Instance of 'SetDataEntryResultEventT' for "
            "CreateHttpCommonRequestEventT");
}

// ---- Replies in both wire forms ----

// A real engine's builder leaves out every scalar equal to its default, so a success status 0
// usually does not travel at all. Each row runs one facade operation to its successful end once
// with the replies written that way and once with every default written out; the outcome must
// not differ.
class WireFormTest : public ServicesTest {
 protected:
  static constexpr const char* kCode = "ACT-4242";
  static constexpr const char* kTenant = "t1";

  // Switches the engine between the two forms for the replies that follow, so it has to be called
  // before the operation under test.
  void writeDefaults(bool force) { control({{"command", "setForceDefaults"}, {"enabled", force}}); }

  static bridge::CxSdkInitModel initModel() { return rododez::testing::testInitModel(); }

  // Starts the engine and enrols (and logs in) the user, checking each step.
  void enrol(const QString& userId, bool addUser = false) {
    control({{"command", "setActivationCode"}, {"code", kCode}});
    // A further user joins an engine that is already running, so the initialisation belongs to the
    // first enrolment alone.
    if (!addUser) {
      ASSERT_TRUE(QCoro::waitFor(repo_->init(initModel())).has_value());
    }
    auto enrolled = QCoro::waitFor(
        addUser ? repo_->activateMultiUserWithPinFlow(kCode, true, "1357", kTenant, userId)
                : repo_->activateWithPinFlow(kCode, true, "1357", kTenant, userId));
    // Three layers are checked in turn: the exchange succeeded, it delivered a result, and the
    // status in it is ok. Each dereference relies on the check before it.
    ASSERT_TRUE(enrolled.has_value());
    ASSERT_TRUE(*enrolled);
    ASSERT_EQ((*enrolled)->status, schema::StatusType::ok);
    drain();
  }

  void signIn() {
    // Registered anew here because a code signs in only once.
    control({{"command", "registerAuthCode"}, {"code", "code-1"}});
    ASSERT_TRUE(*QCoro::waitFor(repo_->setAuthCode("code-1", "client", kTenant)));
  }
};

// The status is 0 on success and may thus be left out of the reply, while a retry counter of 3 is
// not a zero value. Showing both reveals a decoder that mixes them up.
QString loginText(const std::shared_ptr<const events::LoginResultEventT>& result) {
  if (!result) return "nothing";
  return "status " + QString::number(static_cast<int>(result->status)) + ", retry " +
         QString::number(result->retryCounter);
}

// Callers name `T` explicitly, because it cannot be deduced from a lambda passed where a
// `std::function` is expected.
template <typename T>
QString failureOr(const bridge::RepoResult<T>& result,
                  const std::function<QString(const T&)>& text) {
  if (!result.has_value()) return "fail:" + result.errorText();
  return text(*result);
}

QString truth(bool value) { return value ? "true" : "false"; }

// `run` takes the base fixture, as the table fixture is defined only after this struct and is
// itself parameterised with it.
struct WireFormCase {
  const char* name;
  std::function<QString(WireFormTest&)> run;
  QString expected;
  bool forceDefaults;
};

void PrintTo(const WireFormCase& c, std::ostream* out) {
  *out << c.name << (c.forceDefaults ? ", defaults written" : ", defaults left out");
}

// The using-declarations make protected members of the fixtures public, since the lambdas in the
// table are not members and could not reach them otherwise.
class WireFormTableTest : public WireFormTest, public ::testing::WithParamInterface<WireFormCase> {
 public:
  using WireFormTest::enrol;
  using WireFormTest::initModel;
  using WireFormTest::repo_;
  using WireFormTest::signIn;
};

TEST_P(WireFormTableTest, TheOutcomeDoesNotDependOnWhetherDefaultsTravel) {
  const WireFormCase& c = GetParam();
  // Set before the row runs, so the preparing steps inside it, such as enrolment, get their
  // replies in the same form.
  writeDefaults(c.forceDefaults);
  EXPECT_EQ(c.run(*this), c.expected);
}

using Run = std::function<QString(WireFormTableTest&)>;

// Each row is written once with its expected text, and the loop at the end makes two cases of it,
// one per wire form. Sharing the text is what states that the outcome may not differ.
std::vector<WireFormCase> wireFormCases() {
  const struct {
    const char* name;
    Run run;
    QString expected;
  } rows[] = {
      {"start",
       [](WireFormTableTest& t) {
         return failureOr<bridge::SdkInitResponseModel>(
             QCoro::waitFor(t.repo_->init(t.initModel())),
             [](const auto& model) { return toString(model.authState); });
       },
       "AuthState.activationRequired"},
      {"restart",
       [](WireFormTableTest& t) {
         t.enrol("u-1");
         return failureOr<bridge::SdkInitResponseModel>(
             QCoro::waitFor(t.repo_->restart("Rododez", "en", 3, 1, 25)),
             [](const auto& model) { return toString(model.authState); });
       },
       "AuthState.loginRequired"},
      {"logout",
       [](WireFormTableTest& t) {
         t.enrol("u-1");
         return QString(QCoro::waitFor(t.repo_->logout("Rododez", "en", 3, 1, 25))
                            ? "restart result"
                            : "nothing");
       },
       "restart result"},
      {"login",
       [](WireFormTableTest& t) {
         t.enrol("u-1");
         return loginText(QCoro::waitFor(t.repo_->loginWithPin(pinOf("1357"), "t1", "u-1")));
       },
       "status 0, retry 3"},
      {"activation",
       [](WireFormTableTest& t) {
         // The real checks are the assertions inside `enrol`. The returned text is constant, so a
         // broken enrolment shows through them and not through the comparison.
         t.enrol("u-1");
         return QString("enrolled");
       },
       "enrolled"},
      {"further user",
       [](WireFormTableTest& t) {
         t.enrol("u-1");
         // The flag selects the flow for a further user and skips a second initialisation.
         t.enrol("u-2", true);
         return QString("enrolled");
       },
       "enrolled"},
      {"PIN change",
       [](WireFormTableTest& t) {
         t.enrol("u-1");
         const auto changed = QCoro::waitFor(t.repo_->changePin(pinOf("1357"), pinOf("2468")));
         return changed ? "status " + QString::number(static_cast<int>(changed->status))
                        : "nothing";
       },
       "status 0"},
      {"user removal",
       [](WireFormTableTest& t) {
         t.enrol("u-1");
         t.enrol("u-2", true);
         return failureOr<bool>(QCoro::waitFor(t.repo_->removeUser("t1", "u-2")), truth);
       },
       "true"},
      {"data entry write",
       [](WireFormTableTest& t) {
         return failureOr<bool>(QCoro::waitFor(t.repo_->setDataEntry("k", "v")), truth);
       },
       "true"},
      {"data entry read",
       [](WireFormTableTest& t) {
         (void)QCoro::waitFor(t.repo_->setDataEntry("k", "v"));
         // Two levels again: a failed read gives "fail:", a successful read without a value gives
         // "nothing", and the value written just before gives "v".
         return failureOr<std::optional<QString>>(
             QCoro::waitFor(t.repo_->getDataEntry("k")),
             [](const auto& value) { return value.value_or("nothing"); });
       },
       "v"},
      {"device name write",
       [](WireFormTableTest& t) {
         return truth(QCoro::waitFor(t.repo_->setDeviceName(std::nullopt, QString("Rododez-Lab"))));
       },
       "true"},
      {"device name check",
       [](WireFormTableTest& t) {
         (void)QCoro::waitFor(t.repo_->setDeviceName(std::nullopt, QString("Lab")));
         const auto checked = QCoro::waitFor(t.repo_->getDeviceNameFromServer("info"));
         // Joins the returned value with what the engine now stores. "Lab" lacks the product word,
         // so the check has to write it back as "Rododez-Lab".
         return failureOr<bool>(checked, truth) + " " + property("QV.DeviceName", 0).value_or("-");
       },
       "true Rododez-Lab"},
      {"login transaction",
       [](WireFormTableTest& t) {
         return truth(QCoro::waitFor(t.repo_->sendLoginTransaction("123456")));
       },
       "true"},
      {"authorisation code",
       [](WireFormTableTest& t) {
         control({{"command", "registerAuthCode"}, {"code", "code-1"}});
         return failureOr<bool>(QCoro::waitFor(t.repo_->setAuthCode("code-1", "client", "t1")),
                                truth);
       },
       "true"},
      {"claims",
       [](WireFormTableTest& t) {
         control({{"command", "setIamClaims"},
                  {"claims", QJsonArray{QJsonObject{{"name", "sub"}, {"value", "u-1"}}}}});
         t.signIn();
         return failureOr<bridge::IamTokenClaims>(
             QCoro::waitFor(t.repo_->getIamAccessTokenClaims()), [](const auto& claims) {
               // The emptiness check comes first because `front()` needs at least one claim.
               return claims.isEmpty()
                          ? QString("none")
                          : claims.front().first + "=" + claims.front().second.value_or("-");
             });
       },
       "sub=u-1"},
      {"access token",
       [](WireFormTableTest& t) {
         t.signIn();
         return failureOr<std::optional<QString>>(
             QCoro::waitFor(t.repo_->getAccessToken()),
             [](const auto& token) { return token ? QString::number(token->size()) : "nothing"; });
       },
       "64"},
      {"client data",
       [](WireFormTableTest& t) {
         const auto data = QCoro::waitFor(t.repo_->getVyrClientData("t1"));
         return data ? QString::fromStdString(data->clientId.value_or("-")) : QString("nothing");
       },
       "standin-client-id"},
      {"token cache clear",
       [](WireFormTableTest& t) {
         return truth(QCoro::waitFor(t.repo_->clearIamTokenCache({QString("u-1"), QString("t1")})));
       },
       "true"},
      {"HTTP request",
       [](WireFormTableTest& t) {
         // Lives until the lambda returns, which is after the response has arrived, as the wait
         // ends inside the same statement.
         LocalServer server;
         return failureOr<bridge::HttpResponseModel>(
             QCoro::waitFor(t.repo_->createHttpRequest(requestTo(server.url("/target")))),
             [](const auto& response) {
               return toString(response.status) + " " + QString::number(response.statusCode);
             });
       },
       "HttpResponseStatus.success 200"},
      {"update information",
       [](WireFormTableTest& t) {
         const auto info = QCoro::waitFor(t.repo_->getUpdateInformation());
         return info ? "status " + QString::number(static_cast<int>(info->status)) : "nothing";
       },
       "status 0"},
  };
  std::vector<WireFormCase> cases;
  for (const auto& row : rows) {
    // False comes first, so the two cases of an operation stand next to each other: defaults left
    // out, then defaults written.
    for (const bool force : {false, true}) {
      cases.push_back(
          {row.name,
           [run = row.run](WireFormTest& t) { return run(static_cast<WireFormTableTest&>(t)); },
           row.expected, force});
    }
  }
  // Each case holds its own copy of the row's function, because the array of rows ends with this
  // function while the cases are used later.
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, WireFormTableTest, ::testing::ValuesIn(wireFormCases()),
                         [](const ::testing::TestParamInfo<WireFormCase>& param) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs distinct names. "PIN change" becomes
                           // "PIN_change_defaultsWritten" or "PIN_change_defaultsLeftOut".
                           std::string name = param.param.name;
                           std::ranges::replace(name, ' ', '_');
                           return name + (param.param.forceDefaults ? "_defaultsWritten"
                                                                    : "_defaultsLeftOut");
                         });

// Backs up the table above: if the switch had no effect on the replies, both halves of the table
// would test the same form and agree trivially.
TEST_F(WireFormTest, TheStandInLeavesDefaultsOutUnlessToldOtherwise) {
  events::SetDataEntryEventT request;
  request.entryKey = "k";
  request.entryValue = "v";
  for (const bool force : {false, true}) {
    writeDefaults(force);
    const auto reply =
        replyAs<events::SetDataEntryResultEventT>(QCoro::waitFor(api_->send(request)));
    ASSERT_TRUE(reply.has_value());
    // The field's presence follows the switch, while its value reads as 0 either way. Code that
    // looked at presence instead of the value would therefore behave differently in the two forms.
    EXPECT_EQ((*reply)->hasField(events::SetDataEntryResultEventT::Slots::status), force);
    EXPECT_EQ(static_cast<int>((*reply)->status), 0);
  }
}

}  // namespace
}  // namespace rododez::testing
