// The stand-in's reading of the storage folder text the program hands over: where each accepted
// text lands and why each refused one is refused. And its state file: a save that cannot be
// finished leaves the last good file, and a folder it cannot look into is not taken for an empty
// one.

#include "standin_storage.h"
#include "fakes/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <unistd.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace {

class StandinStorageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    data_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_EQ(data_, home_.path());
  }

  QTemporaryDir home_;
  QString data_;
};

TEST_F(StandinStorageFolder, EitherSlashSeparatesFolderNamesUnderItsBase) {
  const struct {
    const char* text;
    QString base;  // empty: the data folder
    const char* under;
  } cases[] = {
      {"%AppData%\\Rododez", {}, "Rododez"},
      {"%AppData%/Rododez", {}, "Rododez"},
      {"%AppData%\\Skelmar\\Rododez", {}, "Skelmar/Rododez"},
      {"%AppData%\\Skelmar/Rododez\\state", {}, "Skelmar/Rododez/state"},
      {"%AppData%\\a\\\\b//.\\c\\", {}, "a/b/c"},
      {"%AppData%\\Rododez Zürich €", {}, "Rododez Zürich €"},
      {"%AppData%\\..x\\x..", {}, "..x/x.."},
      {"%Temp%\\logs", QDir::tempPath(), "logs"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    const auto folder = standin::resolveStorageFolder(QString::fromUtf8(row.text));
    ASSERT_TRUE(folder.has_value()) << folder.error().toStdString();
    ASSERT_TRUE(folder->has_value());
    const QString base = row.base.isEmpty() ? data_ : row.base;
    EXPECT_EQ(**folder, QDir::cleanPath(base + QLatin1Char('/') + QString::fromUtf8(row.under)));
  }
}

TEST_F(StandinStorageFolder, AnEmptyTextKeepsTheStateInMemory) {
  const auto folder = standin::resolveStorageFolder(QString());
  ASSERT_TRUE(folder.has_value());
  EXPECT_FALSE(folder->has_value());
}

TEST_F(StandinStorageFolder, RefusesTextsThatLeaveOrLackTheirBaseFolder) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"Rododez", "the folder must lie under %AppData% or %Temp%"},
      {"%AppData%", "the folder must lie under %AppData% or %Temp%"},
      {"%AppData%Rododez", "the folder must lie under %AppData% or %Temp%"},
      {"%AppData%\\", "no folder name"},
      {"%AppData%\\\\Rododez", "an absolute folder name is not allowed"},
      {"%AppData%//Rododez", "an absolute folder name is not allowed"},
      {"%AppData%\\C:\\Rododez", "an absolute folder name is not allowed"},
      {"%AppData%\\..", "the folder name must not leave its base folder"},
      {"%AppData%\\Rododez\\..\\..\\etc", "the folder name must not leave its base folder"},
      {"%Temp%\\a/../b", "the folder name must not leave its base folder"},
      {"%AppData%\\.\\.", "no folder name"},
      {"%AppData%\\.//\\", "no folder name"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    const auto folder = standin::resolveStorageFolder(QString::fromUtf8(row.text));
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().toStdString(), row.reason);
  }
}

standin::PersistentState stateWith(const QStringList& userIds) {
  standin::PersistentState state;
  for (const QString& userId : userIds) {
    standin::EnrolledUser user;
    user.tenantId = QStringLiteral("t1");
    user.userId = userId;
    user.pin.salt = QByteArray(16, 's');
    user.pin.hash = QByteArray(32, 'h');
    user.pin.iterations = standin::kPinHashIterations;
    state.users.append(user);
  }
  state.dataEntries.insert(QStringLiteral("latestUser"), userIds.value(0));
  return state;
}

QStringList userIdsOf(const standin::PersistentState& state) {
  QStringList ids;
  for (const standin::EnrolledUser& user : state.users) ids.append(user.userId);
  return ids;
}

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StandinStateFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home_.isValid()); }
  QString folder() const { return home_.path() + QStringLiteral("/state"); }

  QTemporaryDir home_;
};

// A disk that fills up during a save (cut before the first byte, after one, or a little way in):
// the save fails and the file before it stays whole, with no half-written copy left beside it.
TEST_F(StandinStateFile, ASaveThatCannotBeWrittenWholeKeepsTheOldFile) {
  ASSERT_TRUE(standin::saveState(folder(), stateWith({"alice", "bob"})).has_value());
  const QByteArray before = contentOf(standin::stateFilePath(folder()));
  ASSERT_FALSE(before.isEmpty());
  for (const rlim_t room : {rlim_t{0}, rlim_t{1}, rlim_t{64}}) {
    SCOPED_TRACE(room);
    std::expected<void, QString> saved;
    {
      rododez::testing::FileSizeLimit full(room);
      ASSERT_TRUE(full.active());
      saved = standin::saveState(folder(), stateWith({"alice"}));
    }
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(contentOf(standin::stateFilePath(folder())), before);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"standin_engine_state.json"});
    const auto loaded = standin::loadState(folder());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().toStdString();
    EXPECT_EQ(userIdsOf(*loaded), (QStringList{"alice", "bob"}));
  }
  // With room again the same save goes through.
  ASSERT_TRUE(standin::saveState(folder(), stateWith({"alice"})).has_value());
  EXPECT_EQ(userIdsOf(*standin::loadState(folder())), QStringList{"alice"});
}

// A user an identity-provider login enrolled has no PIN with the engine: the file holds none for
// them, and reading it gives them back without one, beside a user with a PIN.
TEST_F(StandinStateFile, AUserWithoutAPinIsKeptWithoutOne) {
  standin::PersistentState state = stateWith({"alice"});
  standin::EnrolledUser idpUser;
  idpUser.tenantId = QStringLiteral("skelmar");
  idpUser.userId = QStringLiteral("user-anna");
  state.users.append(idpUser);
  ASSERT_TRUE(standin::saveState(folder(), state).has_value());
  const QByteArray written = contentOf(standin::stateFilePath(folder()));
  EXPECT_EQ(written.count("\"hash\""), 1);
  EXPECT_EQ(written.count("\"iterations\""), 1);

  const auto loaded = standin::loadState(folder());
  ASSERT_TRUE(loaded.has_value()) << loaded.error().toStdString();
  ASSERT_EQ(userIdsOf(*loaded), (QStringList{"alice", "user-anna"}));
  EXPECT_EQ(loaded->users[0].pin.iterations, standin::kPinHashIterations);
  EXPECT_EQ(loaded->users[0].pin.hash, QByteArray(32, 'h'));
  const standin::EnrolledUser& anna = loaded->users[1];
  EXPECT_EQ(anna.tenantId, QStringLiteral("skelmar"));
  EXPECT_EQ(anna.pin.iterations, 0);
  EXPECT_TRUE(anna.pin.hash.isEmpty());
  EXPECT_TRUE(anna.pin.salt.isEmpty());
}

TEST_F(StandinStateFile, NoFolderOrNoFileYetIsAnEmptyState) {
  const auto noFolder = standin::loadState(folder());
  ASSERT_TRUE(noFolder.has_value());
  EXPECT_TRUE(noFolder->users.isEmpty());
  ASSERT_TRUE(QDir().mkpath(folder()));
  const auto noFile = standin::loadState(folder());
  ASSERT_TRUE(noFile.has_value());
  EXPECT_TRUE(noFile->users.isEmpty());
}

// A state file larger than the stand-in ever writes is refused by its size before a byte of it is
// read: a sparse one of the bound and a byte (which takes no disk), and a good state padded to
// the same size; padded only up to the bound, it is read.
TEST_F(StandinStateFile, AStateFileAboveTheBoundIsRefusedBeforeItIsRead) {
  ASSERT_TRUE(standin::saveState(folder(), stateWith({"alice"})).has_value());
  const QString path = standin::stateFilePath(folder());
  const QByteArray good = contentOf(path);
  ASSERT_FALSE(good.isEmpty());
  const std::string refusal =
      "the state file is larger than " + std::to_string(standin::kMaxStateFileBytes) + " bytes";
  const auto writeFile = [&path](const QByteArray& content, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size() && file.resize(size);
  };
  const auto padded = [&good](qint64 size) {
    return good + QByteArray(static_cast<qsizetype>(size - good.size()), ' ');
  };

  ASSERT_TRUE(writeFile({}, standin::kMaxStateFileBytes + 1));
  auto loaded = standin::loadState(folder());
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().toStdString(), refusal);

  ASSERT_TRUE(writeFile(padded(standin::kMaxStateFileBytes + 1), standin::kMaxStateFileBytes + 1));
  loaded = standin::loadState(folder());
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().toStdString(), refusal);

  ASSERT_TRUE(writeFile(padded(standin::kMaxStateFileBytes), standin::kMaxStateFileBytes));
  loaded = standin::loadState(folder());
  ASSERT_TRUE(loaded.has_value()) << loaded.error().toStdString();
  EXPECT_EQ(userIdsOf(*loaded), QStringList{"alice"});
}

// A state the stand-in could not read again is not written: the save fails and the last good file
// stays.
TEST_F(StandinStateFile, AStateAboveTheBoundIsNotSaved) {
  ASSERT_TRUE(standin::saveState(folder(), stateWith({"alice"})).has_value());
  const QByteArray before = contentOf(standin::stateFilePath(folder()));
  standin::PersistentState huge = stateWith({"alice", "bob"});
  huge.dataEntries.insert(QStringLiteral("note"),
                          QString(static_cast<qsizetype>(standin::kMaxStateFileBytes), 'n'));
  const auto saved = standin::saveState(folder(), huge);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().toStdString(), "the engine state would be larger than " +
                                             std::to_string(standin::kMaxStateFileBytes) +
                                             " bytes");
  EXPECT_EQ(contentOf(standin::stateFilePath(folder())), before);
  EXPECT_EQ(userIdsOf(*standin::loadState(folder())), QStringList{"alice"});
}

// Whether a state file exists cannot be told: that is a reason to refuse, never an empty state
// (which would take enrolments that the real file, once reachable again, does not hold).
TEST_F(StandinStateFile, AFolderThatCannotBeLookedIntoIsRefusedNotTakenForEmpty) {
  const struct {
    const char* name;
    std::function<bool(const QString& folder)> block;
    const char* reason;
  } cases[] = {
      {"a file where the folder belongs",
       [](const QString& folder) {
         QFile file(folder);
         return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
       },
       "cannot look for the state file: Not a directory"},
      {"a state file that links to itself",
       [](const QString& folder) {
         return QDir().mkpath(folder) &&
                QFile::link(standin::stateFilePath(folder), standin::stateFilePath(folder));
       },
       "cannot look for the state file: Too many levels of symbolic links"},
      // Root passes through any mode: this row shows something only for another user.
      {"a folder without any rights",
       [](const QString& folder) {
         return standin::saveState(folder, stateWith({"alice"})).has_value() &&
                QFile::setPermissions(folder, QFileDevice::Permissions());
       },
       "cannot look for the state file: Permission denied"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = home_.path() + QStringLiteral("/case") + QString::number(index++);
    ASSERT_TRUE(c.block(folder));
    const QByteArray path = QFile::encodeName(standin::stateFilePath(folder));
    if (std::string_view(c.reason).ends_with("Permission denied") &&
        ::access(path.constData(), F_OK) == 0) {
      continue;
    }
    const auto loaded = standin::loadState(folder);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().toStdString(), c.reason);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

}  // namespace
