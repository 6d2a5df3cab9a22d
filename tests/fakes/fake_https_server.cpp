/*
 * Runs an HTTPS server on the loopback address with certificates made afresh for each object. The
 * constructor creates a self-signed authority, has it sign a server certificate, and keeps the
 * authority's PEM text for clients that are to accept the server. Starting binds a free port and
 * then serves on a separate thread; stopping ends the loop and joins that thread, which the
 * destructor does as well.
 */
#include "fakes/fake_https_server.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace rododez::testing {

namespace {

// Makes an OpenSSL free function the deleter's type, so the pointers need no stored function. It
// has to return void, which BIO_free_all does and BIO_free does not.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr makeKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // "hash" is computed from the subject's key and "keyid" from the issuer's extensions, so both
  // certificates must be filled in that far before this call.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  // X509_add_ext stores a copy at the end (-1), so the original is still freed here.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

CertPtr makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                        long serial, bool authority) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until 24 hours ahead, so a slightly slow clock does not reject it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer the certificate names itself as issuer and is signed with its own key.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Clients compare the host with these entries, and url() uses the IP address.
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers every field set above.
  check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0,
        "signature");
  return cert;
}

QByteArray toPem(X509* cert) {
  std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
  char* data = nullptr;
  // `data` points into the BIO's own buffer; the QByteArray copies it before the BIO is freed.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, static_cast<qsizetype>(length));
}

}  // namespace

struct FakeHttpsServer::Keys {
  KeyPtr caKey;
  CertPtr caCert;
  KeyPtr serverKey;
  CertPtr serverCert;
};

FakeHttpsServer::FakeHttpsServer() : keys_(std::make_unique<Keys>()) {
  keys_->caKey = makeKey();
  keys_->caCert = makeCertificate(keys_->caKey.get(), "Rododez test CA", nullptr, nullptr, 1, true);
  keys_->serverKey = makeKey();
  // The authority must be complete by now, as its name, key identifier and key go into this
  // certificate.
  keys_->serverCert = makeCertificate(keys_->serverKey.get(), "127.0.0.1", keys_->caCert.get(),
                                      keys_->caKey.get(), 2, false);
  caPem_ = toPem(keys_->caCert.get());
  server_ = std::make_unique<httplib::SSLServer>(keys_->serverCert.get(), keys_->serverKey.get());
  check(server_->is_valid(), "server");
}

FakeHttpsServer::~FakeHttpsServer() {
  stop();
}

bool FakeHttpsServer::start() {
  if (thread_.joinable()) return true;
  // Binding before the thread starts means the port is known, and a failure reported, by the time
  // start() returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Stopping before the loop runs would leave it running; wait until it does.
  while (!server_->is_running()) std::this_thread::yield();
  return true;
}

void FakeHttpsServer::stop() {
  // A joined thread is no longer joinable, so a second stop, such as the destructor's, does
  // nothing.
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

httplib::Server& FakeHttpsServer::handlers() {
  return *server_;
}

QString FakeHttpsServer::url(const QString& path) const {
  return QStringLiteral("https://127.0.0.1:%1").arg(port_) + path;
}

}  // namespace rododez::testing
