// The stand-in's reading of the storage folder text the program hands over: where each accepted
// text lands and why each refused one is refused.

#include "standin_storage.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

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

}  // namespace
