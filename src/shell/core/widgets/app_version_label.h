#pragma once

#include <QString>
#include <QWidget>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {
class WlaPrimaryText;
}  // namespace rododez::kit

namespace rododez::shell {

// The small version line at the bottom of the settings and help screens: the application
// package's version, then the configured display build number in parentheses unless it is 0.
// It fills the rest of its column and sits at the bottom centre, 20 x S above the edge.
class AppVersionLabel : public kit::WlaScaled<QWidget> {
 public:
  explicit AppVersionLabel(QWidget* parent = nullptr);

  // The version text as shown, read anew at each call.
  static QString getVersion();
  // The package's version as the platform reports it.
  static QString packageVersion();
  // "2.3.1" and 57 give "2.3.1 (57)"; 0 gives "2.3.1".
  static QString versionText(const QString& packageVersion, int displayBuildNumber);

  [[nodiscard]] QString shownText() const;

 protected:
  void applyScale() override;
  void showEvent(QShowEvent* event) override;

 private:
  kit::WlaPrimaryText* text_;
};

}  // namespace rododez::shell
