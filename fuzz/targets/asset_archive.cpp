// The asset archive reader over any bytes, and the configuration files read out of what it
// opened. The first byte chooses the form of the rest: 0 to 127, a plain ZIP archive that the
// target encrypts first (so mutations reach the ZIP reader); 128 to 255, ciphertext as it stands
// (padding and the first block's check).

#include <openssl/evp.h>

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_target.h"
#include "shell/core/services/bundler.h"
#include "shell/core/services/configs_service.h"
#include "shell/core/services/storage_service.h"

namespace {

using namespace rododez::shell;

// The target's own key and IV; the build's are never needed here.
const QByteArray kKey = QByteArrayLiteral("fuzzing-key-0001");
const QByteArray kIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

QByteArray encrypt(const QByteArray& plain) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  QByteArray out(plain.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(kKey.constData()),
                         reinterpret_cast<const unsigned char*>(kIv.constData())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), target, &written,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), target + written, &last) != 1) {
    std::abort();
  }
  out.resize(written + last);
  return out;
}

}  // namespace

int fuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QByteArray encrypted = data[0] < 128 ? encrypt(rest) : rest;
  auto bundler = Bundler::open(encrypted, kKey, kIv);
  if (!bundler) {
    if (bundler.error().message.isEmpty()) std::abort();
    return 0;
  }
  const StorageService storage(*bundler);
  // Everything the start-up reads, then an image and a missing file.
  (void)ConfigsService::read(storage);
  (void)ConfigsService::readIdpConfig(storage, QStringLiteral("skelmar_zephon"));
  (void)storage.getAssestFromBundle(QStringLiteral("assets/commons/eye.svg"));
  (void)(*bundler)->readAssetBytes(QStringLiteral("assets/none"));
  // A second read of one entry gives the same bytes as the first.
  const auto first = storage.readAssetAsBytes(QStringLiteral("app_config.json"));
  const auto second = storage.readAssetAsBytes(QStringLiteral("app_config.json"));
  if (first.has_value() != second.has_value() || (first && *first != *second)) std::abort();
  return 0;
}
