// The demo bank as its own process, without a program: what it keeps between runs (the PINs its
// identity server's customers changed) and the certificate authority it signs its servers with.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <optional>

#include "control_client.h"
#include "fakes/https_test_server.h"

namespace rododez::demo {
namespace {

constexpr auto kEmail = "anna.muster@example.com";
constexpr auto kFirstPin = "246810";
constexpr auto kOtp = "135790";
constexpr auto kRedirect = "https://rododez.skelmar-bank.example/callback";

// One demo bank run; stopped when it goes.
class BankProcess {
 public:
  explicit BankProcess(const QString& variant, const QString& archive) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(RODODEZ_BINARY_DIR "/bin/rododez_demo_bank"),
                   {QStringLiteral("--variant"), variant, QStringLiteral("--archive"), archive});
  }
  ~BankProcess() {
    process_.terminate();
    process_.waitForFinished(10'000);
  }
  BankProcess(const BankProcess&) = delete;
  BankProcess& operator=(const BankProcess&) = delete;

  // Waits until the bank has printed `line`; false when it ended or took too long.
  bool waitFor(const QString& line) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!output_.contains(line)) {
      if (process_.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > end)
        return false;
      process_.waitForReadyRead(100);
      output_ += QString::fromLocal8Bit(process_.readAll());
    }
    return true;
  }
  [[nodiscard]] const QString& output() const { return output_; }
  // The port of the identity server it printed.
  [[nodiscard]] int identityServerPort() const {
    const auto match =
        QRegularExpression(QStringLiteral("Identity server: https://127\\.0\\.0\\.1:(\\d+)"))
            .match(output_);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
  }

 private:
  QProcess process_;
  QString output_;
};

// A customer's browser at the demo's identity server, trusting the demo bank's authority alone.
class Browser {
 public:
  Browser(int port, const QString& authorityPath) : client_("127.0.0.1", port) {
    client_.set_ca_cert_path(authorityPath.toStdString());
    client_.enable_server_certificate_verification(true);
    client_.set_connection_timeout(10);
    client_.set_read_timeout(30);
  }

  // Opens the first page of a flow; false when it did not come.
  bool begin(const QString& scope, const httplib::Headers& headers = {}) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("rododez-") + scope);
    query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(kRedirect));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("nonce"), QStringLiteral("nonce-12345"));
    const auto result =
        client_.Get(("/auth?" + query.toString(QUrl::FullyEncoded)).toStdString(), headers);
    if (!result || result->status != 200) return false;
    for (const auto& [name, value] : result->headers) {
      const auto match = QRegularExpression(QStringLiteral("^IDP_SESSION=([0-9a-f]+)"))
                             .match(QString::fromStdString(value));
      if (name == "Set-Cookie" && match.hasMatch()) session_ = match.captured(1);
    }
    return !session_.isEmpty();
  }

  // Posts the form `formId` with its inputs (key, value); the answer's status and body.
  std::pair<int, QString> post(const QString& formId,
                               const QList<std::pair<QString, QString>>& inputs) {
    QJsonArray fields;
    for (const auto& [key, value] : inputs)
      fields.append(QJsonObject{{"key", key}, {"value", value}});
    const QJsonObject form{{"formId", formId}, {"formInputs", fields}};
    const auto result = client_.Post(
        ("/login-actions/authenticate?session_code=" + session_ + "&execution=" + formId)
            .toStdString(),
        httplib::Headers{{"Cookie", ("IDP_SESSION=" + session_).toStdString()}},
        httplib::Params{
            {"jsonInput", QJsonDocument(form).toJson(QJsonDocument::Compact).toStdString()}});
    if (!result) return {0, {}};
    return {result->status, QString::fromStdString(result->body)};
  }

  // A login with e-mail address and PIN: whether the server went on to the one-time code (a
  // refused PIN gets the login form again), and with the code to the end of the flow.
  bool logIn(const QString& pin) {
    if (!begin(QStringLiteral("login"))) return false;
    const auto [status, page] = post(QStringLiteral("login-form"),
                                     {{QStringLiteral("userIdentity"), QString::fromLatin1(kEmail)},
                                      {QStringLiteral("pin"), pin}});
    if (status != 200 || !page.contains(QLatin1String("otp-form"))) return false;
    return post(QStringLiteral("otp-form"), {{QStringLiteral("otp"), QString::fromLatin1(kOtp)}})
               .first == 302;
  }

  // The change-PIN flow of a logged-in customer: whether the server confirmed the change.
  bool changePin(const QString& current, const QString& next) {
    if (!begin(QStringLiteral("changePin"), {{"token", "access-token"}})) return false;
    return post(QStringLiteral("change-pin-form"), {{QStringLiteral("currentPin"), current},
                                                    {QStringLiteral("newPin"), next},
                                                    {QStringLiteral("confirmPin"), next}})
               .first == 302;
  }

 private:
  httplib::SSLClient client_;
  QString session_;
};

class DemoBank : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
  }

  [[nodiscard]] QString archive() const { return data_.filePath(QStringLiteral("demo/localize")); }
  [[nodiscard]] QString authorityPath() const {
    return data_.filePath(QStringLiteral("rododez-demo-bank/authority.pem"));
  }

  QTemporaryDir data_;
};

TEST_F(DemoBank, APinChangedAtTheIdentityServerHoldsAfterARestart) {
  const QString changed = QStringLiteral("864200");
  {
    BankProcess bank(QStringLiteral("zephon"), archive());
    ASSERT_TRUE(bank.waitFor(QStringLiteral("Archive written"))) << bank.output().toStdString();
    Browser browser(bank.identityServerPort(), authorityPath());
    ASSERT_TRUE(browser.logIn(QString::fromLatin1(kFirstPin)));
    ASSERT_TRUE(browser.changePin(QString::fromLatin1(kFirstPin), changed));
    EXPECT_TRUE(browser.logIn(changed));
    EXPECT_FALSE(browser.logIn(QString::fromLatin1(kFirstPin)));
  }
  // The PIN is kept as a digest only, readable by the owner only, in the demo's storage folder.
  const QString kept =
      data_.filePath(QStringLiteral("SkelmarBankRododezDemo-zephon/demo_identity_server.json"));
  QFile file(kept);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  EXPECT_FALSE(stored.contains(changed.toLatin1()));
  EXPECT_TRUE(stored.contains(kEmail));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  BankProcess again(QStringLiteral("zephon"), archive());
  ASSERT_TRUE(again.waitFor(QStringLiteral("Archive written"))) << again.output().toStdString();
  Browser browser(again.identityServerPort(), authorityPath());
  EXPECT_TRUE(browser.logIn(changed));
  EXPECT_FALSE(browser.logIn(QString::fromLatin1(kFirstPin)));
  // The other sample customer keeps the demo's first PIN.
  EXPECT_TRUE(browser.begin(QStringLiteral("login")));
  EXPECT_TRUE(
      browser
          .post(QStringLiteral("login-form"),
                {{QStringLiteral("userIdentity"), QStringLiteral("beat.beispiel@example.com")},
                 {QStringLiteral("pin"), QStringLiteral("135791")}})
          .second.contains(QLatin1String("otp-form")));
}

TEST_F(DemoBank, ItsAuthorityMaySignForThisMachineOnlyAndLivesAFewDays) {
  // An authority an earlier run left: unlimited and valid for ten years.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(authorityPath()).path()));
  QProcess openssl;
  openssl.start(
      QStringLiteral("openssl"),
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
       QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("3650"),
       QStringLiteral("-subj"), QStringLiteral("/CN=Old Demo Authority"), QStringLiteral("-keyout"),
       data_.filePath(QStringLiteral("rododez-demo-bank/authority_key.pem")),
       QStringLiteral("-out"), authorityPath()});
  ASSERT_TRUE(openssl.waitForFinished(30'000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

  const auto termsNow = [&]() -> std::optional<testing::TestCertificates::AuthorityTerms> {
    QFile file(authorityPath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return testing::TestCertificates::authorityTerms(file.readAll());
  };
  const auto old = termsNow();
  ASSERT_TRUE(old.has_value());
  EXPECT_FALSE(old->nameConstraintsCritical);

  QDateTime firstEnd;
  {
    BankProcess bank(QStringLiteral("zephon"), archive());
    ASSERT_TRUE(bank.waitFor(QStringLiteral("Archive written"))) << bank.output().toStdString();
    EXPECT_TRUE(bank.output().contains(QLatin1String("certificate authority anew")));
    const auto terms = termsNow();
    ASSERT_TRUE(terms.has_value());
    EXPECT_TRUE(terms->nameConstraintsCritical);
    EXPECT_EQ(terms->permittedNames, (QStringList{QStringLiteral("IP:127.0.0.1/255.255.255.255"),
                                                  QStringLiteral("DNS:localhost")}));
    EXPECT_FALSE(terms->excludedNames);
    EXPECT_LE(terms->notBefore.secsTo(terms->notAfter), 3 * 24 * 3600 + 3600);
    EXPECT_GT(QDateTime::currentDateTimeUtc().secsTo(terms->notAfter), 2 * 24 * 3600);
    firstEnd = terms->notAfter;
    // Its servers are trusted through it.
    EXPECT_TRUE(
        Browser(bank.identityServerPort(), authorityPath()).logIn(QString::fromLatin1(kFirstPin)));
  }
  // With days enough left, the next run keeps it.
  BankProcess again(QStringLiteral("zephon"), archive());
  ASSERT_TRUE(again.waitFor(QStringLiteral("Archive written"))) << again.output().toStdString();
  EXPECT_FALSE(again.output().contains(QLatin1String("certificate authority")));
  const auto kept = termsNow();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->notAfter, firstEnd);
  EXPECT_TRUE(
      Browser(again.identityServerPort(), authorityPath()).logIn(QString::fromLatin1(kFirstPin)));
}

}  // namespace
}  // namespace rododez::demo
