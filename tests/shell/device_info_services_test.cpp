/*
 * Checks that the device name is the machine's host name and that the numbered variant appends 0
 * to 9998 to it.
 */
#include "shell/core/services/device_info_services.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSysInfo>

namespace rododez::shell {
namespace {

TEST(DeviceInfoServicesTest, NameIsTheMachineName) {
  const QString host = QSysInfo::machineHostName();
  EXPECT_EQ(DeviceInfoServices::getDeviceInfo().value_or(QString()), host);
}

TEST(DeviceInfoServicesTest, NameIsFollowedByANumberBelow9999) {
  const QString host = DeviceInfoServices::getDeviceInfo().value_or(QString());
  // Refuses leading zeros: 7 matches, 07 does not.
  const QRegularExpression number(QStringLiteral("^(0|[1-9][0-9]{0,3})$"));
  for (int i = 0; i < 200; ++i) {
    const QString name = DeviceInfoServices::getDeviceInfoWithRandomNumbers();
    ASSERT_TRUE(name.startsWith(host));
    const QString digits = name.mid(host.size());
    ASSERT_TRUE(number.match(digits).hasMatch()) << digits.toStdString();
    // Needed because the pattern alone would let 9999 through.
    EXPECT_LE(digits.toInt(), 9998);
  }
}

}  // namespace
}  // namespace rododez::shell
