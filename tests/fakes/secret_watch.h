#pragma once
// Watches a whole-program run for secrets that leak: it captures the Qt messages and the
// process's standard output and error from its construction on, and at the end searches them,
// the stand-in engine's log lines (all of them: the engine keeps every line while a watch runs)
// and every file under the given folders for each secret, in the forms a careless write would
// take (as typed, UTF-16, percent-encoded, Base64).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <utility>

namespace rododez::testing {

class SecretWatch {
 public:
  // Points the per-user folders (data, configuration, cache, temporary files) into a folder of
  // its own, so that everything the program writes can be searched; call before the start.
  SecretWatch();
  ~SecretWatch();
  SecretWatch(const SecretWatch&) = delete;
  SecretWatch& operator=(const SecretWatch&) = delete;

  // The folder that holds the program's per-user folders.
  [[nodiscard]] QString home() const;
  // Another folder whose files are searched too.
  void watchFolder(const QString& path);
  // A secret the run used, and what it is (for the report).
  void addSecret(const QString& what, const QString& value);

  // "<what> in <where>" for every secret found; empty when the run kept them all.
  [[nodiscard]] QStringList leaks();
  // The Qt messages and the standard output and error captured so far, for a failure's report.
  [[nodiscard]] QByteArray captured();

 private:
  struct Capture;
  QTemporaryDir home_;
  QList<std::pair<const char*, std::optional<QByteArray>>> saved_;
  QStringList folders_;
  QList<std::pair<QString, QString>> secrets_;
  std::unique_ptr<Capture> capture_;
  bool keepsAllEngineLines_ = false;
  qint64 engineLinesDropped_ = 0;
};

// The search itself: the forms of `value` that `haystack` contains ("" when none).
QString leakedForm(const QByteArray& haystack, const QString& value);

}  // namespace rododez::testing
