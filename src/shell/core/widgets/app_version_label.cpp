/*
 * Shows the application version at the bottom centre of the space its layout gives it. The text
 * view starts empty and is filled at each show, so the version and build number need not be set
 * when the label is constructed.
 */
#include "shell/core/widgets/app_version_label.h"

#include "config/app_version_config.h"
#include "kit/texts/wla_texts.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace rododez::shell {
namespace {

constexpr double kVersionBottomSpace = 20;  // x S

}  // namespace

AppVersionLabel::AppVersionLabel(QWidget* parent)
    : kit::WlaScaled<QWidget>(parent),
      text_(new kit::WlaPrimaryText(
          {.text = QString(), .size = 14, .alignment = Qt::AlignLeft, .softWrap = true})) {
  // Expanding makes the label claim the height left over in its column; the stretch above the text
  // then pushes it to the bottom.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(text_, 0, Qt::AlignHCenter);
}

QString AppVersionLabel::packageVersion() {
  // Where the platform keeps no version in the executable, the build's own version stands in.
  const QString reported = QCoreApplication::applicationVersion();
  return reported.isEmpty() ? QStringLiteral(RODODEZ_PACKAGE_VERSION) : reported;
}

QString AppVersionLabel::versionText(const QString& packageVersion, int displayBuildNumber) {
  if (displayBuildNumber == 0) return packageVersion;
  return packageVersion + QStringLiteral(" (") + QString::number(displayBuildNumber) +
         QStringLiteral(")");
}

QString AppVersionLabel::getVersion() {
  return versionText(packageVersion(), config::AppVersionConfig::instance().displayBuildNumber);
}

QString AppVersionLabel::shownText() const { return text_->text(); }

void AppVersionLabel::applyScale() {
  // Only the bottom margin follows S: at S = 1.5 it is 30.
  layout()->setContentsMargins(0, 0, 0, scaledInt(kVersionBottomSpace));
}

void AppVersionLabel::showEvent(QShowEvent* event) {
  kit::WlaScaled<QWidget>::showEvent(event);
  // A build number that changes while the label is visible appears at the next show.
  text_->setText(getVersion());
}

}  // namespace rododez::shell
