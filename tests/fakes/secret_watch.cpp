/*
 * Redirects the process's Qt messages, standard streams and per-user folders to places it owns,
 * then looks for each registered secret in what gathered there. The constructor sets up the
 * capture, leaks() reads the sources anew and hands each text with each secret to leakedForm(),
 * and the destructor puts the environment, streams and message handler back. The message text and
 * the previous handler are process-wide statics, so only one watch may live at a time: a second
 * would clear the first one's messages and get keepMessage as its own previous handler.
 */
#include "fakes/secret_watch.h"

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QUrl>
#include <cstdio>

#include "fakes/standin_client.h"

namespace rododez::testing {

namespace {

QMutex& messagesMutex() {
  static QMutex mutex;
  return mutex;
}
QByteArray& messages() {
  static QByteArray text;
  return text;
}
QtMessageHandler& previousHandler() {
  static QtMessageHandler handler = nullptr;
  return handler;
}

// The text is stored under the lock because Qt may call a handler from several threads; forwarding
// waits until the lock is released, so the previous handler never runs while it is held.
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  {
    QMutexLocker lock(&messagesMutex());
    messages().append(message.toUtf8()).append('\n');
  }
  if (previousHandler() != nullptr) previousHandler()(type, context, message);
}

// One standard stream sent into a file for the watch's lifetime.
class Redirect {
 public:
  // Points the stream's descriptor itself at the file, so writes that bypass stdio are captured
  // too. If the file cannot be opened, the stream stays as it was and text() finds nothing to
  // read.
  Redirect(std::FILE* stream, const QString& path)
      : stream_(stream), fd_(fileno(stream)), path_(path) {
    // Output buffered before the watch belongs to the old destination; without this flush it would
    // land in the file.
    std::fflush(stream_);
    saved_ = ::dup(fd_);
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "w+");
    if (file == nullptr || saved_ < 0) return;
    ::dup2(fileno(file), fd_);
    std::fclose(file);
  }
  ~Redirect() {
    // What is still buffered must reach the file before the descriptor is switched back, or the
    // replay below would miss it.
    std::fflush(stream_);
    if (saved_ < 0) return;
    ::dup2(saved_, fd_);
    ::close(saved_);
    // What was captured is shown again, so a failing run's output is not lost.
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray text = file.readAll();
      if (!text.isEmpty())
        (void)::write(fd_, text.constData(), static_cast<std::size_t>(text.size()));
    }
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

  [[nodiscard]] QByteArray text() const {
    // Brings buffered output into the file first; reading through a separate open leaves the
    // writer's position alone.
    std::fflush(stream_);
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  std::FILE* stream_;
  int fd_;
  int saved_ = -1;
  QString path_;
};

}  // namespace

// Member order matters: the streams are destroyed before the folder, so each can still read its
// file back for the replay.
struct SecretWatch::Capture {
  QTemporaryDir folder;
  Redirect out{stdout, folder.filePath(QStringLiteral("stdout"))};
  Redirect err{stderr, folder.filePath(QStringLiteral("stderr"))};
};

// Returns the name of the first form that matches, in the order of the list; an empty value
// matches nothing.
QString leakedForm(const QByteArray& haystack, const QString& value) {
  if (value.isEmpty()) return {};
  const QByteArray utf8 = value.toUtf8();
  const QByteArray utf16(reinterpret_cast<const char*>(value.utf16()), value.size() * 2);
  const QList<std::pair<const char*, QByteArray>> forms{
      {"as typed", utf8},
      {"UTF-16", utf16},
      {"percent-encoded", QUrl::toPercentEncoding(value)},
      {"Base64", utf8.toBase64(QByteArray::OmitTrailingEquals)},
      {"Base64 URL", utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)},
  };
  // The typed form is exempt from the length limit. For "ab", the Base64 text "YWI" has 3 bytes
  // and is skipped, while "ab" itself and its 4 bytes of UTF-16 are still searched.
  for (const auto& [name, form] : forms) {
    // A Base64 text of a short value is too short to say anything.
    if (form.size() < 4 && form != utf8) continue;
    if (haystack.contains(form)) return QString::fromLatin1(name);
  }
  return {};
}

SecretWatch::SecretWatch() {
  // The capture's files lie outside the searched folders: they are searched as the streams.
  capture_ = std::make_unique<Capture>();
  // TMPDIR is among the variables changed here, so the capture's temporary folder has to exist
  // before this loop; made later, it would lie under home_ and be searched twice.
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
    const QString folder = home_.filePath(QString::fromLatin1(name).toLower());
    QDir().mkpath(folder);
    // An unset variable is kept apart from one set to an empty value, so that the destructor can
    // unset it again.
    saved_.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                         : std::nullopt});
    qputenv(name, folder.toLocal8Bit());
  }
  folders_.append(home_.path());
  {
    QMutexLocker lock(&messagesMutex());
    messages().clear();
  }
  previousHandler() = qInstallMessageHandler(&keepMessage);
  // The stand-in keeps only its newest log lines; while the watch runs it keeps every one, so
  // the search sees all that the run logged, however long the run.
  const QJsonObject kept = standinControl({{"command", "keepAllRecords"}, {"enabled", true}});
  keepsAllEngineLines_ = kept.value("enabled").toBool();
  // Baseline for leaks(): with 5 lines dropped before the watch and 7 at the search, 2 count as
  // lost. Both readings must come from the same engine, so a route for the commands has to be
  // chosen before the watch is built.
  engineLinesDropped_ =
      standinControl({{"command", "status"}}).value("logLinesDropped").toInteger();
}

SecretWatch::~SecretWatch() {
  // The folders go with the watch: what comes after it uses the ones from before.
  for (const auto& [name, value] : saved_) {
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  standinControl({{"command", "keepAllRecords"}, {"enabled", false}});
  capture_.reset();
  qInstallMessageHandler(previousHandler());
  previousHandler() = nullptr;
}

QString SecretWatch::home() const { return home_.path(); }

void SecretWatch::watchFolder(const QString& path) { folders_.append(path); }

void SecretWatch::addSecret(const QString& what, const QString& value) {
  secrets_.append({what, value});
}

QByteArray SecretWatch::captured() {
  QByteArray text;
  {
    QMutexLocker lock(&messagesMutex());
    text = messages();
  }
  if (capture_) text += capture_->out.text() + capture_->err.text();
  return text;
}

// Searches the state at the moment of the call, so files deleted earlier are not seen. Each secret
// gives at most one line per place, such as "password (abcd, Base64) in the standard output".
QStringList SecretWatch::leaks() {
  QList<std::pair<QString, QByteArray>> places;
  {
    QMutexLocker lock(&messagesMutex());
    places.append({QStringLiteral("the Qt messages"), messages()});
  }
  if (capture_) {
    places.append({QStringLiteral("the standard output"), capture_->out.text()});
    places.append({QStringLiteral("the standard error"), capture_->err.text()});
  }
  const QJsonObject engine = standinControl({{"command", "status"}});
  QByteArray engineLog;
  for (const auto& line : engine.value("logLines").toArray()) {
    engineLog.append(line.toObject().value("tag").toString().toUtf8()).append(' ');
    engineLog.append(line.toObject().value("message").toString().toUtf8()).append('\n');
  }
  places.append({QStringLiteral("the engine's log"), engineLog});
  // The capture's own files are the streams above.
  for (const QString& folder : folders_) {
    // Hidden entries are asked for explicitly, since the iterator would otherwise pass over dot
    // files.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly)) places.append({file.fileName(), file.readAll()});
    }
  }
  QStringList found;
  // Lines the engine no longer holds cannot be searched: the watch never vouches for them.
  const qint64 dropped = engine.value("logLinesDropped").toInteger() - engineLinesDropped_;
  // An incomplete log is itself a finding, so a caller that expects an empty list fails even when
  // no secret turned up. It counts as incomplete if keeping all lines was not confirmed at the
  // start, is off now, or lines were lost.
  if (!keepsAllEngineLines_ || !engine.value("keepAllRecords").toBool() || dropped > 0) {
    found.append(QStringLiteral("the engine's log could not be searched whole (%1 lines dropped)")
                     .arg(dropped));
  }
  for (const auto& [what, value] : secrets_) {
    for (const auto& [where, text] : places) {
      const QString form = leakedForm(text, value);
      if (!form.isEmpty()) found.append(what + " (" + value + ", " + form + ") in " + where);
    }
  }
  return found;
}

}  // namespace rododez::testing
