#include "account/features/internal/screen_layout.h"

#include "shell/core/extensions/string_extensions.h"

#include <QVBoxLayout>

namespace rododez::account::internal {

QColor configuredColor(const QString& text) {
  return shell::ColorExtension::getColor(text).value_or(QColor(Qt::black));
}

QString svgAsset(const QString& path) {
  const auto svg = shell::BundleExtension::getAssestFromBundle(path);
  return svg ? *svg : QString();
}

ScaledGap::ScaledGap(double height, QWidget* parent) : shell::WlaScaled<QWidget>(parent), height_(height) {
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void ScaledGap::applyScale() { setFixedHeight(scaledInt(height_)); }

ScaledColumn::ScaledColumn(QMarginsF margins, QWidget* parent)
    : shell::WlaScaled<QWidget>(parent), margins_(margins), column_(new QVBoxLayout(this)) {
  column_->setSpacing(0);
  column_->setContentsMargins(0, 0, 0, 0);
}

void ScaledColumn::applyScale() {
  column_->setContentsMargins(scaledInt(margins_.left()), scaledInt(margins_.top()),
                              scaledInt(margins_.right()), scaledInt(margins_.bottom()));
}

ScreenFooter::ScreenFooter(QWidget* content, double sideMargin, QWidget* parent)
    : shell::WlaScaled<QWidget>(parent), sideMargin_(sideMargin) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addStretch(1);
  layout->addWidget(content);
  layout->addStretch(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScreenFooter::applyScale() {
  const int side = scaledInt(sideMargin_);
  layout()->setContentsMargins(side, 0, side, 0);
  setFixedHeight(qRound(shell::SizeScaleService::getFooterScaleFactor(this)));
}

}  // namespace rododez::account::internal
