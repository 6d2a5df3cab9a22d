#include "account/features/update/services/installer_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <memory>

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

// Whether `folder`, or anything in it, changed at `since` or later; links are looked at as links.
bool changedSince(const QString& folder, std::chrono::system_clock::time_point since) {
  const auto changedAt = [since](const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return true;
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return modified >= since;
  };
  if (changedAt(folder)) return true;
  QDirIterator entries(folder,
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    if (changedAt(entries.next())) return true;
  }
  return false;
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
  const QString prefix = QString::fromLatin1(kUpdateFolderTemplate).remove(QLatin1Char('X'));
  static const QRegularExpression name(
      QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(prefix)));
  const auto staleBefore = std::chrono::system_clock::now() - kStaleUpdateFolderAge;
  QSet<QString> busy;
  for (const QString& folder : inUse) busy.insert(QFileInfo(folder).absoluteFilePath());
  const QDir parent(temporaryFolder);
  for (const QString& entry :
       parent.entryList({prefix + QLatin1Char('*')},
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (!name.match(entry).hasMatch()) continue;
    const QString path = QFileInfo(parent.filePath(entry)).absoluteFilePath();
    // The entry itself, not what a link named like it points at.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    if (busy.contains(path) || changedSince(path, staleBefore)) continue;
    // Qt removes a link inside as a link, without going into what it points at.
    if (QDir(path).removeRecursively()) removed.append(path);
  }
  return removed;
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
