#pragma once

#include "kit/utils/wla_scaled.h"

#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <functional>

#include "platform/clock.h"

class QVBoxLayout;

namespace rododez::kit {
class WlaHeader;
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::shell {
class AppRouter;
}  // namespace rododez::shell

namespace rododez::account::internal {

// The SVG text of an image in the asset archive; empty when the archive lacks it.
QString svgAsset(const QString& path);

// A form field's label: the input text colour, 13 x S, medium weight.
QWidget* inputLabel(const QString& text);

// Fills `page` with `background` and gives it the screens' column: no margins, no spacing.
QVBoxLayout* pageColumn(QWidget* page, const QColor& background);

// The header of a screen opened on top of others: back pops this screen, close pops every screen
// above the route named `closeTo` (or above the first route whose name `closesTo` accepts).
kit::WlaHeader* backAndCloseHeader(shell::AppRouter* router, const QString& title,
                                   const QColor& background, QString closeTo);
kit::WlaHeader* backAndCloseHeader(shell::AppRouter* router, const QString& title,
                                   const QColor& background,
                                   std::function<bool(const QString&)> closesTo);

// A form's full-width footer button in the configured active colours; disabled until the form
// holds what it needs.
kit::WlaPrimaryButton* disabledFooterButton(const QString& label, std::function<void()> onTap,
                                            const platform::Clock* clock);

// A fixed gap of `height` x S.
class ScaledGap : public kit::WlaScaled<QWidget> {
 public:
  explicit ScaledGap(double height, QWidget* parent = nullptr);

 protected:
  void applyScale() override;

 private:
  double height_;
};

// A column whose margins are given before scaling.
class ScaledColumn : public kit::WlaScaled<QWidget> {
 public:
  explicit ScaledColumn(QMarginsF margins, QWidget* parent = nullptr);
  [[nodiscard]] QVBoxLayout* column() const { return column_; }

 protected:
  void applyScale() override;

 private:
  QMarginsF margins_;
  QVBoxLayout* column_;
};

// A footer as high as the screens' footer height (S x 74, adjusted for the text scale), with its
// content centred vertically between side margins of `sideMargin` x S.
class ScreenFooter : public kit::WlaScaled<QWidget> {
 public:
  explicit ScreenFooter(QWidget* content, double sideMargin = 20, QWidget* parent = nullptr);

 protected:
  void applyScale() override;

 private:
  double sideMargin_;
};

}  // namespace rododez::account::internal
