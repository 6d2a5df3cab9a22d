#include "standin_control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "standin_storage.h"

namespace standin {
namespace {

// A command never comes near this; a longer line is refused rather than buffered for ever.
constexpr qsizetype kMaxLine = 4 * 1024 * 1024;
// The socket serves one client at a time. Each request line must have come whole within this
// time of the connection being taken or of the previous answer, and each answer must have been
// taken within it: the bank's command and the demo bank write their line at once and read at
// once, and a client that stays silent or sends a byte now and then holds the others up for no
// longer than this.
constexpr std::chrono::milliseconds kRequestDeadline{2000};

using Deadline = std::chrono::steady_clock::time_point;

Deadline deadlineFromNow() { return std::chrono::steady_clock::now() + kRequestDeadline; }

// The milliseconds left until `deadline`, for poll(); 0 once it has passed.
int millisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void warn(const QString& text) {
  std::fprintf(stderr, "stand-in control socket: %s\n", text.toLocal8Bit().constData());
}

// False when the client has not taken the whole answer by the deadline, or is gone.
bool sendAll(int fd, const QByteArray& bytes) {
  const Deadline deadline = deadlineFromNow();
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n =
        ::send(fd, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent),
               MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      const int ready = ::poll(&writable, 1, millisecondsLeft(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

class ControlSocket {
 public:
  ControlSocket(QString path, int listenFd, int wakeRead, int wakeWrite, ControlHandler handler)
      : path_(std::move(path)),
        listenFd_(listenFd),
        wakeRead_(wakeRead),
        wakeWrite_(wakeWrite),
        handler_(std::move(handler)),
        thread_([this] { run(); }) {}

  ~ControlSocket() {
    const char byte = 1;
    (void)::write(wakeWrite_, &byte, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    ::unlink(QFile::encodeName(path_).constData());
  }
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  [[nodiscard]] const QString& path() const { return path_; }

 private:
  // Waits for `fd` to become readable; false when asked to stop or once `deadline` has passed
  // (none: no end).
  bool waitReadable(int fd, std::optional<Deadline> deadline) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(fds, 2, deadline ? millisecondsLeft(*deadline) : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      if (fds[1].revents != 0) return false;
      return true;
    }
  }

  static bool samePerson(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == ::geteuid();
  }

  void serve(int fd) {
    QByteArray pending;
    char buffer[4096];
    // The time the next request has; it starts again after each answer.
    Deadline deadline = deadlineFromNow();
    for (;;) {
      qsizetype newline = pending.indexOf('\n');
      while (newline >= 0) {
        const QByteArray line = pending.left(newline);
        pending.remove(0, newline + 1);
        if (!line.trimmed().isEmpty()) {
          if (!sendAll(fd, controlSocketReply(line, handler_) + '\n')) return;
          deadline = deadlineFromNow();
        }
        newline = pending.indexOf('\n');
      }
      if (pending.size() > kMaxLine) {
        (void)sendAll(fd, R"({"ok":false,"error":"command too long"})"
                          "\n");
        return;
      }
      if (!waitReadable(fd, deadline)) {
        if (millisecondsLeft(deadline) == 0) {
          (void)sendAll(fd, R"({"ok":false,"error":"no whole command in time"})"
                            "\n");
        }
        return;
      }
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A last command without its line end is still answered.
        if (!pending.trimmed().isEmpty())
          (void)sendAll(fd, controlSocketReply(pending, handler_) + '\n');
        return;
      }
      pending.append(buffer, n);
    }
  }

  void run() {
    for (;;) {
      if (!waitReadable(listenFd_, std::nullopt)) return;
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (samePerson(fd)) serve(fd);
      ::close(fd);
    }
  }

  QString path_;
  int listenFd_;
  int wakeRead_;
  int wakeWrite_;
  ControlHandler handler_;
  std::thread thread_;
};

std::mutex& socketMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<ControlSocket>& currentSocket() {
  static std::unique_ptr<ControlSocket> socket;
  return socket;
}

std::unique_ptr<ControlSocket> openSocket(const QString& folder, const QString& name,
                                          ControlHandler handler) {
  if (!QDir(folder).exists()) {
    if (!QDir().mkpath(folder)) {
      warn(QStringLiteral("cannot create ") + folder);
      return nullptr;
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const QString path = QDir(folder).filePath(name);
  const QByteArray encoded = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (static_cast<std::size_t>(encoded.size()) >= sizeof address.sun_path) {
    warn(QStringLiteral("the path is too long: ") + path);
    return nullptr;
  }
  std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
  // A socket left behind by a program that was killed goes; anything else there stays.
  struct stat existing {};
  if (::lstat(encoded.constData(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      warn(path + QStringLiteral(" exists and is not a socket"));
      return nullptr;
    }
    ::unlink(encoded.constData());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // Owner-only: the folder is the owner's, the socket file is made so, and each peer is checked.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(encoded.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 4) != 0) {
    warn(QStringLiteral("cannot listen on ") + path + QStringLiteral(": ") +
         QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    ::unlink(encoded.constData());
    return nullptr;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(encoded.constData());
    return nullptr;
  }
  return std::make_unique<ControlSocket>(path, fd, wake[0], wake[1], std::move(handler));
}

}  // namespace

QByteArray controlSocketReply(const QByteArray& line, const ControlHandler& handler) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  QJsonObject answer;
  if (error.error != QJsonParseError::NoError) {
    answer = {{"ok", false},
              {"error", QStringLiteral("malformed command: ") + error.errorString()}};
  } else if (!document.isObject()) {
    answer = {{"ok", false}, {"error", QStringLiteral("malformed command: not a JSON object")}};
  } else if (!document.object().value("command").isString()) {
    answer = {{"ok", false}, {"error", QStringLiteral("malformed command: no \"command\" text")}};
  } else {
    answer = handler(document.object());
  }
  return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void updateControlSocket(const QString& storageFolderText, ControlHandler handler) {
  const QString name = qEnvironmentVariable(kControlSocketVariable);
  std::optional<QString> folder;
  if (!name.isEmpty()) {
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
      warn(QStringLiteral("the socket must be a plain file name"));
    } else if (const auto resolved = resolveStorageFolder(storageFolderText);
               resolved && *resolved) {
      folder = **resolved;
    }
  }
  std::scoped_lock lock(socketMutex());
  auto& socket = currentSocket();
  if (!folder) {
    socket.reset();
    return;
  }
  const QString path = QDir(*folder).filePath(name);
  if (socket && socket->path() == path) return;
  socket.reset();
  socket = openSocket(*folder, name, std::move(handler));
}

}  // namespace standin
