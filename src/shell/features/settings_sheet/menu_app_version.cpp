/*
 * Shows the application's version and build number as one centred line of text. The text is built
 * once, in the constructor, from the PackageInfo passed in, and does not follow later changes.
 */
#include "shell/features/settings_sheet/menu_app_version.h"

#include <QVBoxLayout>

#include "kit/texts/wla_text_view.h"
#include "shell/core/widgets/app_version_label.h"
#include "shell/features/settings_sheet/build_settings.h"

namespace rododez::shell {
namespace {

constexpr int kSpaceAbove = 10;
constexpr int kSpaceBelow = 20;
constexpr double kTextSize = 14;  // x S

}  // namespace

PackageInfo PackageInfo::fromPlatform() {
  return PackageInfo{.version = AppVersionLabel::packageVersion(),
                     .buildNumber = packageBuildNumber()};
}

// Both parts go in as they are: "3.2.0" and "41" give "3.2.0 (41)", and an empty build number
// still leaves its parentheses.
QString MenuAppVersion::versionText(const PackageInfo& info) {
  return info.version + QStringLiteral(" (") + info.buildNumber + QStringLiteral(")");
}

MenuAppVersion::MenuAppVersion(PackageInfo info, QWidget* parent)
    : QWidget(parent), info_(std::move(info)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, kSpaceAbove, 0, kSpaceBelow);
  // Reads the member info_, since the parameter info has already been moved from.
  text_ = new kit::WlaTextView(versionText(info_),
                               kit::WlaTextStyle{.color = std::nullopt,
                                                 .size = kTextSize,
                                                 .weight = 400,
                                                 .alignment = Qt::AlignHCenter,
                                                 .softWrap = false},
                               this);
  layout->addWidget(text_, 0, Qt::AlignHCenter | Qt::AlignBottom);
  // The fixed vertical policy keeps the line at its hinted height, leaving spare room to the
  // sheet's stretch.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString MenuAppVersion::shownText() const { return text_->text(); }

}  // namespace rododez::shell
