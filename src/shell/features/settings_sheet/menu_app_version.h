#pragma once

#include <QString>
#include <QWidget>

namespace rododez::kit {
class WlaTextView;
}  // namespace rododez::kit

namespace rododez::shell {

// The platform's package information: the version text and the build number text.
struct PackageInfo {
  QString version;
  QString buildNumber;

  // Read at once: on the desktop both values are at hand when the sheet is built (the version
  // the application reports, the build number of this build).
  static PackageInfo fromPlatform();

  friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

// The version line near the foot of the settings sheet, e.g. "3.2.0 (41)".
class MenuAppVersion : public QWidget {
 public:
  explicit MenuAppVersion(PackageInfo info, QWidget* parent = nullptr);

  // The version, a blank and the build number in parentheses.
  static QString versionText(const PackageInfo& info);

  [[nodiscard]] const PackageInfo& info() const { return info_; }
  [[nodiscard]] QString shownText() const;

 private:
  PackageInfo info_;
  kit::WlaTextView* text_ = nullptr;
};

}  // namespace rododez::shell
