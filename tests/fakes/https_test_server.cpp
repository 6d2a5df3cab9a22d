/*
 * Makes short-lived P-256 certificates with OpenSSL and runs a cpp-httplib TLS server on them. The
 * first call of `shared()` makes the server's certificate, signed by a new authority or by the one
 * left by `useAuthority`, and keeps the result for the process; each server then reads its
 * certificate and key back from that PEM text. `useAuthority` therefore has to come before
 * whatever calls `shared()` first, be it a server's constructor or `trustInStandin`. A server goes
 * through construction, routes, `start` and `stop`, which joins the listening thread. A failed
 * `check` surfaces as a `std::runtime_error`.
 */
#include "fakes/https_test_server.h"

#include "fakes/standin_client.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QJsonObject>

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace rododez::testing {
namespace {

// OpenSSL objects need their own free functions; with these deleters a `std::unique_ptr` releases
// them even when a `check` throws half-way.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using PrivateKey = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// `value` is in OpenSSL's configuration syntax, parsed without a configuration database. The
// context gives the parser both certificates: "hash" is worked out from the subject's public key
// and "keyid" from the issuer's key identifier, so these must be set before the call.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  // Appends (-1) a copy, so the extension made here still has to be freed.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// `nameConstraints`: for an authority, the names it may sign for (an OpenSSL extension value).
Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
              bool authority, long days = 7, const char* nameConstraints = nullptr) {
  // Without an issuer the certificate is self-signed: it becomes its own `signer` below, and `key`
  // makes the signature.
  Cert cert(X509_new());
  check(cert != nullptr, "new");
  // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, so a clock slightly behind still accepts it. The default 7 days put
  // the end 7 * 24 * 3600 = 604800 seconds from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  // Never valid beyond the authority that signs it.
  if (issuer != nullptr &&
      ASN1_TIME_compare(X509_get0_notAfter(cert.get()), X509_get0_notAfter(issuer)) > 0) {
    // If the clock moves on by a second between making a 7-day authority and its 7-day server
    // certificate, the latter would end a second too late; it takes the authority's end instead.
    X509_set1_notAfter(cert.get(), X509_get0_notAfter(issuer));
  }
  // Set before the extensions, since the "hash" key identifier is computed from this key.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (nameConstraints != nullptr)
      addExtension(cert.get(), signer, NID_name_constraints, nameConstraints);
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Clients match the host they asked for against these names, an address against IP entries and
    // a host name against DNS entries, so both forms are listed.
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last because the signature covers every field and extension above; a later
  // change would invalidate it. X509_sign returns the signature's size, or 0 on failure.
  check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

QByteArray pemOf(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the bytes are copied before the BIO is freed.
  const long length = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, static_cast<qsizetype>(length));
  BIO_free(bio);
  return pem;
}

QByteArray pemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher and no password: the key is written unencrypted and can be read back without a
  // passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, static_cast<qsizetype>(length));
  BIO_free(bio);
  return pem;
}

// `read` is one of OpenSSL's PEM_read_bio functions. The BIO reads the bytes of `pem` in place,
// and the caller owns the object returned, which is null when the text holds none of that kind.
template <typename T, typename Read>
T* readPem(const QByteArray& pem, Read read) {
  BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
  T* value = read(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return value;
}

// Empty until `useAuthority` fills it; an empty certificate text tells `shared()` to make an
// authority of its own.
std::pair<QByteArray, QByteArray>& chosenAuthority() {
  static std::pair<QByteArray, QByteArray> authority;
  return authority;
}

}  // namespace

std::pair<QByteArray, QByteArray> TestCertificates::makeAuthority(int days) {
  PrivateKey key(EVP_EC_gen("P-256"));
  check(key != nullptr, "authority key");
  // Whoever trusts it trusts it for the servers on this machine and for nothing else.
  Cert ca = makeCert(key.get(), "Rododez Demo Bank Authority", nullptr, nullptr, 1, true, days,
                     "critical,permitted;IP:127.0.0.1/255.255.255.255,permitted;DNS:localhost");
  return {pemOf(ca.get()), pemOf(key.get())};
}

// A date that cannot be converted becomes an invalid QDateTime; a certificate without name
// constraints leaves the list empty and both flags false.
std::optional<TestCertificates::AuthorityTerms> TestCertificates::authorityTerms(
    const QByteArray& caPem) {
  Cert ca(readPem<X509>(caPem, &PEM_read_bio_X509));
  if (ca == nullptr) return std::nullopt;
  AuthorityTerms terms;
  const auto toDateTime = [](const ASN1_TIME* time) {
    tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1) return QDateTime();
    // `tm` counts years from 1900 and months from 0, so 1 March 2030 arrives as 130, 2, 1.
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
  };
  terms.notBefore = toDateTime(X509_get0_notBefore(ca.get()));
  terms.notAfter = toDateTime(X509_get0_notAfter(ca.get()));
  int critical = -1;
  // The decoded structure belongs to the caller and is freed below; it is null when the extension
  // is absent. `critical` becomes 1 only for an extension marked critical.
  auto* constraints = static_cast<NAME_CONSTRAINTS*>(
      X509_get_ext_d2i(ca.get(), NID_name_constraints, &critical, nullptr));
  terms.nameConstraintsCritical = constraints != nullptr && critical == 1;
  if (constraints != nullptr) {
    terms.excludedNames = constraints->excludedSubtrees != nullptr &&
                          sk_GENERAL_SUBTREE_num(constraints->excludedSubtrees) > 0;
    for (int i = 0; constraints->permittedSubtrees != nullptr &&
                    i < sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees);
         ++i) {
      const GENERAL_NAME* name = sk_GENERAL_SUBTREE_value(constraints->permittedSubtrees, i)->base;
      if (name->type == GEN_DNS) {
        // ASN.1 strings carry their length and need not end in a zero byte, so the length is
        // passed along.
        const ASN1_STRING* text = name->d.dNSName;
        terms.permittedNames.append(
            QStringLiteral("DNS:") +
            QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                ASN1_STRING_length(text)));
      } else if (name->type == GEN_IPADD) {
        // An IPv4 address and its mask, four bytes each.
        const ASN1_OCTET_STRING* bytes = name->d.iPAddress;
        QStringList parts;
        for (int b = 0; b < ASN1_STRING_length(bytes); ++b)
          parts.append(QString::number(ASN1_STRING_get0_data(bytes)[b]));
        terms.permittedNames.append(QStringLiteral("IP:") + parts.mid(0, 4).join(QLatin1Char('.')) +
                                    QLatin1Char('/') + parts.mid(4).join(QLatin1Char('.')));
      } else {
        terms.permittedNames.append(QStringLiteral("other"));
      }
    }
    NAME_CONSTRAINTS_free(constraints);
  }
  return terms;
}

void TestCertificates::useAuthority(QByteArray caPem, QByteArray caKeyPem) {
  chosenAuthority() = {std::move(caPem), std::move(caKeyPem)};
}

const TestCertificates& TestCertificates::shared() {
  // The static runs the lambda once even when several threads arrive together. If it throws,
  // nothing is kept and the next call tries again.
  static const TestCertificates certificates = [] {
    if (const auto& [caPem, caKeyPem] = chosenAuthority(); !caPem.isEmpty()) {
      Cert ca(readPem<X509>(caPem, &PEM_read_bio_X509));
      PrivateKey caKey(readPem<EVP_PKEY>(caKeyPem, &PEM_read_bio_PrivateKey));
      check(ca != nullptr && caKey != nullptr, "chosen authority");
      PrivateKey serverKey(EVP_EC_gen("P-256"));
      check(serverKey != nullptr, "server key");
      // Serial from the clock, so certificates of successive runs never share one.
      Cert server = makeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(),
                             static_cast<long>(std::time(nullptr)), false);
      return TestCertificates{caPem, pemOf(server.get()), pemOf(serverKey.get())};
    }
    PrivateKey caKey(EVP_EC_gen("P-256"));
    check(caKey != nullptr, "authority key");
    // Made with the default 7 days and no name constraints. Serials 1 and 2 keep the two
    // certificates of this issuer apart.
    Cert ca = makeCert(caKey.get(), "Rododez Test Authority", nullptr, nullptr, 1, true);
    PrivateKey serverKey(EVP_EC_gen("P-256"));
    check(serverKey != nullptr, "server key");
    Cert server = makeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2, false);
    return TestCertificates{pemOf(ca.get()), pemOf(server.get()), pemOf(serverKey.get())};
  }();
  return certificates;
}

HttpsTestServer::HttpsTestServer() {
  const auto& certificates = TestCertificates::shared();
  X509* cert = readPem<X509>(certificates.serverCertPem, &PEM_read_bio_X509);
  EVP_PKEY* key = readPem<EVP_PKEY>(certificates.serverKeyPem, &PEM_read_bio_PrivateKey);
  check(cert != nullptr && key != nullptr, "read back");
  server_ = std::make_unique<httplib::SSLServer>(cert, key);
  // The server keeps its own references.
  X509_free(cert);
  EVP_PKEY_free(key);
  check(server_->is_valid(), "server context");
}

HttpsTestServer::~HttpsTestServer() { stop(); }

httplib::Server& HttpsTestServer::routes() { return *server_; }

void HttpsTestServer::start() {
  // Binding happens on the calling thread, so the port is known, and a failure thrown, before the
  // listening thread exists.
  port_ = server_->bind_to_any_port("127.0.0.1");
  check(port_ > 0, "bind");
  // The wait after this matters to `stop`: httplib ignores a stop asked of a server that is not
  // running yet, and the join would then never return.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The thread is joinable only between `start` and the first `stop`, so a call before or after
// that, such as the destructor's after an explicit `stop`, does nothing.
void HttpsTestServer::stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

// The port is 0 before `start`, and the last one is kept after `stop`.
QString HttpsTestServer::origin() const {
  return QStringLiteral("https://127.0.0.1:%1").arg(port_);
}

void HttpsTestServer::trustInStandin() {
  // PEM is plain ASCII, so Latin-1 carries it over unchanged.
  standinControl(QJsonObject{{"command", "setTrustedCa"},
                             {"pem", QString::fromLatin1(TestCertificates::shared().caPem)}});
}

}  // namespace rododez::testing
