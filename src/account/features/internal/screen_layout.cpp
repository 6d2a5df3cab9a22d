/*
 * Supplies the layout pieces the account screens share: page column, header, footer button and
 * three widgets that follow the UI scale. The scaled widgets store their sizes as given and
 * compute pixels from them anew in each applyScale, so repeated scaling never compounds. The
 * factory functions return widgets without a parent; the caller takes ownership, usually by adding
 * them to a layout.
 */
#include "account/features/internal/screen_layout.h"

#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_colors.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/route/app_router.h"

#include <QVBoxLayout>

#include <limits>

namespace rododez::account::internal {

QString svgAsset(const QString& path) {
  const auto svg = shell::BundleExtension::getAssestFromBundle(path);
  // A missing asset becomes an empty string, so callers can pass the result straight on as an
  // icon.
  return svg ? *svg : QString();
}

QWidget* inputLabel(const QString& text) {
  return new kit::WlaPrimaryText({.text = text,
                                  .color = QColor::fromRgba(kit::wla_colors::kInputText),
                                  .size = 13,
                                  .weight = 500});
}

QVBoxLayout* pageColumn(QWidget* page, const QColor& background) {
  // A plain child widget paints no background by itself; with this set, Qt fills it with the
  // palette's Window colour, which is changed below on a copy and set back.
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, background);
  page->setPalette(palette);
  // Constructing the layout with the page installs it there. A widget takes only one layout, so
  // call this once per page.
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

kit::WlaHeader* backAndCloseHeader(shell::AppRouter* router, const QString& title,
                                   const QColor& background, QString closeTo) {
  // The lambda owns its copy of the name, since it runs at a tap, long after this call has
  // returned.
  return backAndCloseHeader(
      router, title, background,
      [closeTo = std::move(closeTo)](const QString& name) { return name == closeTo; });
}

kit::WlaHeader* backAndCloseHeader(shell::AppRouter* router, const QString& title,
                                   const QColor& background,
                                   std::function<bool(const QString&)> closesTo) {
  // Both handlers keep the raw router pointer, so the router must outlive the header. With a null
  // router the header still shows, but its taps do nothing.
  return new kit::WlaHeader(
      {.leadingIcon = svgAsset(QStringLiteral("assets/commons/back_button.svg")),
       .leadingHeight = 24,
       .leadingWidth = 24,
       .onLeadingTap =
           [router] {
             if (router != nullptr) router->maybePop();
           },
       .trailingIcon = svgAsset(QStringLiteral("assets/commons/close_square.svg")),
       .onTrailingTap =
           [router, closesTo = std::move(closesTo)] {
             // With LoginRoute, A and B on the stack and LoginRoute accepted, this pops B and A.
             if (router != nullptr) router->popUntil(closesTo);
           },
       .title = title,
       .backgroundColor = background,
       .leadingName = kit::wlaAccessibleText(kit::WlaAccessibleText::back),
       .trailingName = kit::wlaAccessibleText(kit::WlaAccessibleText::close)});
}

kit::WlaPrimaryButton* disabledFooterButton(const QString& label, std::function<void()> onTap,
                                            const platform::Clock* clock) {
  return new kit::WlaPrimaryButton(
      {.label = label,
       .backgroundColor = shell::themeColor(&config::ColorConfig::activeBtnColor),
       .labelColor = shell::themeColor(&config::ColorConfig::activeBtnTextColor),
       .disabled = true,
       .width = std::numeric_limits<double>::infinity(),
       .onTap = std::move(onTap),
       .clock = clock});
}

ScaledGap::ScaledGap(double height, QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), height_(height) {
  // Fixed vertically, so a layout neither stretches nor squeezes the gap when it shares out spare
  // height.
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void ScaledGap::applyScale() { setFixedHeight(scaledInt(height_)); }

ScaledColumn::ScaledColumn(QMarginsF margins, QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), margins_(margins), column_(new QVBoxLayout(this)) {
  // Clears the style's default spacing and margins; the real margins arrive with applyScale.
  column_->setSpacing(0);
  column_->setContentsMargins(0, 0, 0, 0);
}

void ScaledColumn::applyScale() {
  column_->setContentsMargins(scaledInt(margins_.left()), scaledInt(margins_.top()),
                              scaledInt(margins_.right()), scaledInt(margins_.bottom()));
}

ScreenFooter::ScreenFooter(QWidget* content, double sideMargin, QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), sideMargin_(sideMargin) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  // Equal stretches above and below centre the content: 74 high with content of 50 leaves 24, so
  // 12 on each side.
  layout->addStretch(1);
  layout->addWidget(content);
  layout->addStretch(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScreenFooter::applyScale() {
  const int side = scaledInt(sideMargin_);
  layout()->setContentsMargins(side, 0, side, 0);
  // Already a height in pixels, including the text scale, so it is only rounded and not passed
  // through scaledInt like the side margins.
  setFixedHeight(qRound(kit::SizeScaleService::getFooterScaleFactor(this)));
}

}  // namespace rododez::account::internal
