#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

namespace rododez::account {

// The application name of an installer address: the part before the first "?", its last
// "/"-separated segment, every ".zip" replaced by ".exe", then every "%20" by a blank.
QString getAppName(const QString& downloadUrl);

// Installers whose application name carries this code (in any letter case) come as a ZIP
// archive holding the program; all others are the program itself.
bool isArchiveInstaller(const QString& appName);

// The file name the downloaded installer gets inside its private folder.
QString installerFileName(const QString& appName);

// Whether `name` may name a file inside a folder we made: one plain path segment, never "." or
// "..", no separators, no drive.
bool isPlainFileName(const QString& name);

// Unpacks a ZIP archive into `destination` (an existing, empty folder of ours). Every entry is
// checked before anything is written: absolute names, drive letters, ".." steps and links are
// refused, and so is a name given twice, and an archive whose entries announce more than
// `maxBytes` together; unpacking also stops once the bytes written pass `maxBytes`, whatever the
// entries announced. Gives the reason of a refusal or failure, nothing on success.
std::optional<QString> extractZipArchive(const QString& archivePath, const QString& destination,
                                         qint64 maxBytes);

// Every download gets a fresh folder of its own under the user's temporary folder, named this and
// six random letters or digits.
inline constexpr auto kUpdateFolderTemplate = "rododez-update-XXXXXX";

// How long a download folder must have been left unchanged before a start of the program takes
// it for one an earlier run left behind: longer than any download may take (its deadline is
// 30 min), so that it is never the folder of a download running in another process, and than an
// installer started from its folder waits for its user in its wizard.
inline constexpr std::chrono::hours kStaleUpdateFolderAge{24};

// Removes, with everything in them, the download folders under `temporaryFolder` that earlier runs
// left behind (a download cut short by the program killed or crashed, the folder an installer was
// started from): entries named by kUpdateFolderTemplate that are folders themselves (never a link
// to one), owned by this user, not in `inUse` (the folders of this process's running downloads and
// of the installer it started), and in which nothing (the folder, the files and folders in it) has
// changed for kStaleUpdateFolderAge. Everything below `temporaryFolder` is reached through
// descriptors, so a link is never followed, at any depth, even one put in a folder's place while
// the sweep runs. Gives the folders removed.
QStringList removeStaleUpdateFolders(const QString& temporaryFolder, const QStringList& inUse);

// Removes the folder `folder` with everything in it, as the sweep above removes a folder: below
// its parent everything is reached through descriptors, so a link is never followed, whether it
// took the folder's place or lies inside it. A link in the folder's place stays, and so does
// whatever it points at. True when the folder went.
bool removeUpdateFolder(const QString& folder);

// Quotes one argument by the Microsoft C run-time rules: only an empty text and a text holding a
// blank, a tab or a double quote are quoted; inside quotes a double quote is escaped with a
// backslash and the backslashes before it (or before the closing quote) are doubled.
QString quoteWindowsArgument(const QString& argument);

// One program run through the Windows command interpreter: "cmd.exe", "/c", the quoted program
// text and the quoted arguments.
struct WindowsCommandLine {
  QStringList words;
  [[nodiscard]] QString text() const { return words.join(QLatin1Char(' ')); }
};

// The command lines that start an installer through the Windows command interpreter, as data:
// for an archive, "powershell -command" Expand-Archive into "<temp>\extracted" and "powershell"
// start of the unpacked program; otherwise "start" with the installer file. This program never
// hands them to a shell (the launcher takes argument vectors); they record what such a start
// amounts to, and show why a name from a download address must not reach one.
std::vector<WindowsCommandLine> windowsInstallerCommandLines(bool archive,
                                                             const QString& targetFile,
                                                             const QString& tempFolder,
                                                             const QString& appName);

}  // namespace rododez::account
