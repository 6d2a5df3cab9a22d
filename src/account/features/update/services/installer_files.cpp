#include "account/features/update/services/installer_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace rododez::account {

namespace {
const QString kArchiveCode = QStringLiteral("kx19q");

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool isLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return true;
  if (system != ZIP_OPSYS_UNIX) return false;
  return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The entry's path as safe relative segments, or nothing when it may not be written.
std::optional<QStringList> safeSegments(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
      name.contains(QLatin1Char(':')) || name.contains(QChar(0))) {
    return std::nullopt;
  }
  QString normalised = name;
  normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList segments;
  for (const QString& segment : normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (segment == QLatin1String("..")) return std::nullopt;
    if (segment == QLatin1String(".")) continue;
    segments.append(segment);
  }
  if (segments.isEmpty()) return std::nullopt;
  return segments;
}

// A descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Deeper than any download or unpacked installer of ours goes: such a tree is left alone.
constexpr int kMaxFolderDepth = 64;

// The entry `name` of the folder open at `parent`, opened only when it is a folder itself: a link
// is never followed, whatever it points at.
Descriptor openFolderAt(int parent, const char* name) {
  return Descriptor(
      ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

// The names in the folder open at `folder`, without "." and "..", read through a description of
// its own so that every listing starts at the beginning.
std::optional<std::vector<std::string>> entryNames(int folder) {
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return std::nullopt;
  DIR* listing = ::fdopendir(own);
  if (listing == nullptr) {
    ::close(own);
    return std::nullopt;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const bool complete = errno == 0;
  ::closedir(listing);
  if (!complete) return std::nullopt;
  return names;
}

using TimePoint = std::chrono::system_clock::time_point;

bool modifiedSince(const struct stat& info, TimePoint since) {
  const TimePoint modified(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return modified >= since;
}

// Whether anything in the folder open at `folder` changed at `since` or later (what cannot be
// looked at counts as changed). Links are looked at as links.
bool changedSince(int folder, TimePoint since, int depth = 0) {
  if (depth >= kMaxFolderDepth) return true;
  const auto names = entryNames(folder);
  if (!names) return true;
  for (const std::string& name : *names) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        modifiedSince(info, since)) {
      return true;
    }
    if (!S_ISDIR(info.st_mode)) continue;
    const Descriptor inner = openFolderAt(folder, name.c_str());
    if (!inner || changedSince(inner.get(), since, depth + 1)) return true;
  }
  return false;
}

// Removes everything in the folder open at `folder`: files and links as themselves, folders
// entered only through their own descriptor. True when all of it went.
bool removeContents(int folder, int depth = 0) {
  if (depth >= kMaxFolderDepth) return false;
  const auto names = entryNames(folder);
  if (!names) return false;
  bool all = true;
  for (const std::string& name : *names) {
    if (const Descriptor inner = openFolderAt(folder, name.c_str())) {
      all = removeContents(inner.get(), depth + 1) &&
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && all;
    } else if (errno == ENOTDIR || errno == ELOOP) {
      all = ::unlinkat(folder, name.c_str(), 0) == 0 && all;
    } else {
      all = false;
    }
  }
  return all;
}

// Removes the entry `name` of the folder open at `parent`, with everything in it, where `folder`
// is that entry as openFolderAt opened it: what is in it is reached through that descriptor only,
// and the removal of the name fails on whatever may have taken its place meanwhile.
bool removeFolder(int parent, const char* name, int folder) {
  return removeContents(folder) && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}
}  // namespace

QString getAppName(const QString& downloadUrl) {
  QString name = downloadUrl.section(QLatin1Char('?'), 0, 0);
  name = name.section(QLatin1Char('/'), -1);
  name.replace(QStringLiteral(".zip"), QStringLiteral(".exe"));
  name.replace(QStringLiteral("%20"), QStringLiteral(" "));
  return name;
}

QStringList removeStaleUpdateFolders(const QString& temporaryFolder, const QStringList& inUse) {
  QStringList removed;
  if (temporaryFolder.isEmpty()) return removed;
  // The temporary folder is the user's setting and is reached as the system resolves it; all
  // below it is reached through descriptors, so that an entry swapped for a link between a look
  // and a removal leads nowhere.
  const Descriptor parent(
      ::open(QFile::encodeName(temporaryFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return removed;
  const auto names = entryNames(parent.get());
  if (!names) return removed;
  const QString prefix = QString::fromLatin1(kUpdateFolderTemplate).remove(QLatin1Char('X'));
  static const QRegularExpression ours(
      QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(prefix)));
  const TimePoint since = std::chrono::system_clock::now() - kStaleUpdateFolderAge;
  // By name: a folder of the same name under another temporary folder only keeps one more here.
  QSet<QString> busy;
  for (const QString& folder : inUse) busy.insert(QFileInfo(folder).fileName());
  for (const std::string& name : *names) {
    const QString entry = QFile::decodeName(name.c_str());
    if (!ours.match(entry).hasMatch() || busy.contains(entry)) continue;
    const Descriptor folder = openFolderAt(parent.get(), name.c_str());
    if (!folder) continue;
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid() ||
        modifiedSince(info, since) || changedSince(folder.get(), since)) {
      continue;
    }
    // Should the name have been swapped meanwhile, the folder emptied is still the one opened.
    if (removeFolder(parent.get(), name.c_str(), folder.get())) {
      removed.append(QDir(temporaryFolder).absoluteFilePath(entry));
    }
  }
  return removed;
}

bool removeUpdateFolder(const QString& folder) {
  const QFileInfo entry(folder);
  if (!isPlainFileName(entry.fileName())) return false;
  // The parent is reached as the system resolves it, like the sweep's temporary folder; the
  // folder itself only as a folder, never through a link put in its place.
  const Descriptor parent(::open(QFile::encodeName(entry.absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return false;
  const QByteArray name = QFile::encodeName(entry.fileName());
  const Descriptor opened = openFolderAt(parent.get(), name.constData());
  return opened && removeFolder(parent.get(), name.constData(), opened.get());
}

bool isArchiveInstaller(const QString& appName) { return appName.toLower().contains(kArchiveCode); }

QString installerFileName(const QString& appName) {
  return isArchiveInstaller(appName) ? QStringLiteral("windows.zip")
                                     : QStringLiteral("windows.exe");
}

bool isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
        c.unicode() < 0x20) {
      return false;
    }
  }
  return true;
}

std::optional<QString> extractZipArchive(const QString& archivePath, const QString& destination,
                                         qint64 maxBytes) {
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(
      zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) return QStringLiteral("The installer archive cannot be opened");
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return QStringLiteral("The installer archive cannot be read");

  // Every entry is judged before the first byte is written.
  struct Planned {
    zip_uint64_t index;
    QString relative;
    bool folder;
  };
  std::vector<Planned> plan;
  QSet<QString> seen;
  const QString tooLarge = QStringLiteral("The installer archive unpacks to more than allowed");
  zip_uint64_t announced = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (raw == nullptr) return QStringLiteral("An entry of the installer archive has no name");
    const QString name = QString::fromUtf8(raw);
    const auto segments = safeSegments(name);
    if (!segments) return QStringLiteral("The installer archive holds an unsafe path: ") + name;
    if (isLink(archive.get(), index))
      return QStringLiteral("The installer archive holds a link: ") + name;
    const QString relative = segments->join(QLatin1Char('/'));
    const bool folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
    if (!folder && seen.contains(relative)) {
      return QStringLiteral("The installer archive holds a path twice: ") + name;
    }
    seen.insert(relative);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      return QStringLiteral("An entry of the installer archive cannot be read: ") + name;
    }
    announced += stat.size;
    if (announced > static_cast<zip_uint64_t>(std::max<qint64>(maxBytes, 0))) return tooLarge;
    plan.push_back({index, relative, folder});
  }

  const QDir root(destination);
  qint64 written = 0;
  for (const Planned& entry : plan) {
    const QString path = root.filePath(entry.relative);
    if (entry.folder) {
      if (!root.mkpath(entry.relative))
        return QStringLiteral("A folder cannot be made: ") + entry.relative;
      continue;
    }
    if (!QFileInfo(path).dir().exists() && !root.mkpath(QFileInfo(entry.relative).path())) {
      return QStringLiteral("A folder cannot be made: ") + entry.relative;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> source(
        zip_fopen_index(archive.get(), entry.index, 0));
    if (!source) return QStringLiteral("An entry cannot be read: ") + entry.relative;
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      return QStringLiteral("A file cannot be written: ") + entry.relative;
    }
    char buffer[1 << 16];
    for (;;) {
      const zip_int64_t read = zip_fread(source.get(), buffer, sizeof buffer);
      if (read < 0) return QStringLiteral("An entry cannot be read: ") + entry.relative;
      if (read == 0) break;
      written += read;
      if (written > maxBytes) return tooLarge;
      if (target.write(buffer, read) != read) {
        return QStringLiteral("A file cannot be written: ") + entry.relative;
      }
    }
    target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return std::nullopt;
}

QString quoteWindowsArgument(const QString& argument) {
  if (!argument.isEmpty() && !argument.contains(QLatin1Char(' ')) &&
      !argument.contains(QLatin1Char('\t')) && !argument.contains(QLatin1Char('"'))) {
    return argument;
  }
  QString quoted(QLatin1Char('"'));
  qsizetype backslashes = 0;
  for (const QChar c : argument) {
    if (c == QLatin1Char('\\')) {
      ++backslashes;
      continue;
    }
    if (c == QLatin1Char('"')) {
      quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
      quoted += c;
    } else {
      quoted += QString(backslashes, QLatin1Char('\\'));
      quoted += c;
    }
    backslashes = 0;
  }
  quoted += QString(backslashes * 2, QLatin1Char('\\'));
  quoted += QLatin1Char('"');
  return quoted;
}

std::vector<WindowsCommandLine> windowsInstallerCommandLines(bool archive,
                                                             const QString& targetFile,
                                                             const QString& tempFolder,
                                                             const QString& appName) {
  const auto line = [](const QString& program, const QStringList& arguments) {
    WindowsCommandLine command;
    command.words << QStringLiteral("cmd.exe") << QStringLiteral("/c")
                  << quoteWindowsArgument(program);
    for (const QString& argument : arguments) command.words << quoteWindowsArgument(argument);
    return command;
  };
  if (!archive) return {line(QStringLiteral("start"), {targetFile})};
  const QString extracted = tempFolder + QStringLiteral("\\extracted");
  return {line(QStringLiteral("powershell -command"),
               {QStringLiteral("Expand-Archive"), QStringLiteral("-Path"), targetFile,
                QStringLiteral("-DestinationPath"), extracted}),
          line(QStringLiteral("powershell"),
               {QStringLiteral("start"),
                QLatin1Char('"') + extracted + QLatin1Char('\\') + appName + QLatin1Char('"')})};
}

}  // namespace rododez::account
