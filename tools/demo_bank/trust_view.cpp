#include "trust_view.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <memory>

namespace rododez::demo {
namespace {

QString systemError(const QString& what) {
  return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
         file.write(bytes) == bytes.size() && file.flush();
}

// Writes one line into a file of /proc/self (the namespace's id maps).
bool writeProc(const char* path, const QByteArray& line) {
  QFile file(QString::fromLatin1(path));
  return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(line) == line.size();
}

// The name OpenSSL looks a certificate up by in a folder: the hash of its subject.
std::expected<QString, QString> subjectHashName(const QByteArray& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return std::unexpected(QStringLiteral("out of memory"));
  std::unique_ptr<X509, decltype(&X509_free)> certificate(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
  if (!certificate)
    return std::unexpected(QStringLiteral("the authority is not a PEM certificate"));
  return QStringLiteral("%1").arg(X509_subject_name_hash(certificate.get()), 8, 16,
                                  QLatin1Char('0'));
}

}  // namespace

std::expected<void, QString> makeTrustFolder(const QString& folder,
                                             const QByteArray& authorityPem) {
  const auto hash = subjectHashName(authorityPem);
  if (!hash) return std::unexpected(hash.error());
  QDir target(folder);
  if (target.exists() && !target.removeRecursively())
    return std::unexpected(QStringLiteral("cannot empty ") + folder);
  if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("cannot create ") + folder);
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Copies, not links: links into the system folder would point at the folder laid over it.
  const QDir system(QString::fromLatin1(kSystemCertificates));
  for (const QFileInfo& entry : system.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
    QFile source(entry.absoluteFilePath());
    if (!source.open(QIODevice::ReadOnly)) continue;  // left out, as OpenSSL would skip it
    if (!writeFile(target.filePath(entry.fileName()), source.readAll()))
      return std::unexpected(QStringLiteral("cannot write into ") + folder);
  }
  if (!writeFile(target.filePath(QStringLiteral("rododez-demo-bank.pem")), authorityPem))
    return std::unexpected(QStringLiteral("cannot write into ") + folder);
  // The hash name's first free number, as `openssl rehash` gives it.
  for (int number = 0;; ++number) {
    const QString name = QStringLiteral("%1.%2").arg(*hash).arg(number);
    if (target.exists(name)) continue;
    if (!writeFile(target.filePath(name), authorityPem))
      return std::unexpected(QStringLiteral("cannot write into ") + folder);
    return {};
  }
}

std::expected<void, QString> enterOwnMountNamespace() {
  const uid_t user = ::geteuid();
  const gid_t group = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::unexpected(systemError(QStringLiteral("no user namespace of its own")));
  // The same ids inside as outside, so files, the control socket's peer check and the desktop's
  // services see the same user.
  (void)writeProc("/proc/self/setgroups", "deny");
  if (!writeProc("/proc/self/uid_map",
                 QByteArray::number(user) + ' ' + QByteArray::number(user) + " 1") ||
      !writeProc("/proc/self/gid_map",
                 QByteArray::number(group) + ' ' + QByteArray::number(group) + " 1")) {
    return std::unexpected(systemError(QStringLiteral("cannot map the user into its namespace")));
  }
  // What is mounted here stays here.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
    return std::unexpected(systemError(QStringLiteral("cannot make the mounts private")));
  return {};
}

std::expected<void, QString> showOverSystemCertificates(const QString& folder) {
  const QByteArray source = QFile::encodeName(folder);
  if (::mount(source.constData(), kSystemCertificates, nullptr, MS_BIND, nullptr) != 0)
    return std::unexpected(systemError(QStringLiteral("cannot lay ") + folder +
                                       QStringLiteral(" over ") +
                                       QString::fromLatin1(kSystemCertificates)));
  return {};
}

void restoreSystemCertificates() { (void)::umount2(kSystemCertificates, MNT_DETACH); }

}  // namespace rododez::demo
