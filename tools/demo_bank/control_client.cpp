/*
 * Builds the paths a demo run and its program share, and carries one JSON command to a Unix socket
 * and one JSON object back. Each call opens its own connection, sends the command as one line,
 * then gathers bytes until a newline or the peer's close. Nothing is kept between calls, and every
 * failure comes back as text in the unexpected value.
 */
#include "control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace rododez::demo {
namespace {

constexpr int kAnswerMilliseconds = 20'000;

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

QString demoStorageName(const QString& variant) {
  return QStringLiteral("SkelmarBankRododezDemo-") + variant;
}

QString controlSocketPath(const QString& variant) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(QDir(data).filePath(demoStorageName(variant)))
      .filePath(QLatin1String(kControlSocketName));
}

QString runLockPath(const QString& variant) {
  // The lock lies beside the storage folder, not in it, so removing that folder to start from
  // scratch leaves the lock file in place.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(data).filePath(demoStorageName(variant) + QStringLiteral(".lock"));
}

std::expected<QJsonObject, QString> sendControl(const QString& socketPath,
                                                const QJsonObject& command) {
  const QByteArray path = QFile::encodeName(socketPath);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too: the path needs one byte more for its ending zero, which the
  // zeroed address supplies after the copy.
  if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
    return std::unexpected(QStringLiteral("the socket path is too long: ") + socketPath);
  }
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  Fd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (socket.fd < 0) return std::unexpected(QStringLiteral("cannot make a socket"));
  if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(QStringLiteral("no program is listening on ") + socketPath +
                           QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) +
                           QStringLiteral(")"));
  }
  // Compact JSON holds no raw newline (one in a string is escaped), so the added one can only mean
  // the end.
  const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n';
  qsizetype sent = 0;
  while (sent < line.size()) {
    // Without MSG_NOSIGNAL, a peer that has gone would end this process with SIGPIPE instead of
    // returning an error.
    const ssize_t n = ::send(socket.fd, line.constData() + sent,
                             static_cast<std::size_t>(line.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(QStringLiteral("the program closed the connection"));
    sent += n;
  }
  QByteArray answer;
  char buffer[65536];
  while (!answer.contains('\n')) {
    pollfd wait{socket.fd, POLLIN, 0};
    // The limit starts afresh with each wait, so it bounds silence rather than the whole answer.
    const int ready = ::poll(&wait, 1, kAnswerMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::unexpected(QStringLiteral("the program did not answer"));
    const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, n);
  }
  // If the peer closed without a newline, indexOf gives -1 and left(-1) keeps all the bytes.
  const QJsonDocument document = QJsonDocument::fromJson(answer.left(answer.indexOf('\n')));
  if (!document.isObject())
    return std::unexpected(QStringLiteral("the program's answer is not readable"));
  return document.object();
}

}  // namespace rododez::demo
