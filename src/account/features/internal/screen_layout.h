#pragma once

#include "shell/widgets/utils/wla_scaled.h"

#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace rododez::account::internal {

// A configured colour text ("0xFF144B3C"); black when it does not parse.
QColor configuredColor(const QString& text);

// The SVG text of an image in the asset archive; empty when the archive lacks it.
QString svgAsset(const QString& path);

// A fixed gap of `height` x S.
class ScaledGap : public shell::WlaScaled<QWidget> {
 public:
  explicit ScaledGap(double height, QWidget* parent = nullptr);

 protected:
  void applyScale() override;

 private:
  double height_;
};

// A column whose margins are given before scaling.
class ScaledColumn : public shell::WlaScaled<QWidget> {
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
class ScreenFooter : public shell::WlaScaled<QWidget> {
 public:
  explicit ScreenFooter(QWidget* content, double sideMargin = 20, QWidget* parent = nullptr);

 protected:
  void applyScale() override;

 private:
  double sideMargin_;
};

}  // namespace rododez::account::internal
