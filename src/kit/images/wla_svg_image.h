#pragma once

#include <QColor>
#include <QString>
#include <QSvgRenderer>
#include <QWidget>
#include <optional>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

// An SVG document fitted into its box with its aspect ratio kept, centred and clipped. With a
// tint, every painted pixel takes the tint (source-in); without one the SVG keeps its colours.
class WlaSvgImage : public WlaScaled<QWidget> {
 public:
  struct Params {
    QString svg{};  // the document itself, not a file name
    std::optional<QColor> tint{};
    std::optional<double> height{};  // x S; absent: the SVG's own size
    std::optional<double> width{};
  };

  explicit WlaSvgImage(const Params& params, QWidget* parent = nullptr);

  void setSvg(const QString& svg);
  void setTint(std::optional<QColor> tint);
  [[nodiscard]] const std::optional<QColor>& tint() const { return tint_; }
  [[nodiscard]] const QString& svg() const { return svg_; }
  [[nodiscard]] bool isValidSvg() const { return renderer_.isValid(); }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

  // Draws `renderer` fitted into `box` (aspect kept, centred), tinted when `tint` is given.
  static void paintSvg(QPainter& painter, QSvgRenderer& renderer, const QRectF& box,
                       const std::optional<QColor>& tint);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void applyScale() override;

 private:
  QString svg_;
  std::optional<QColor> tint_;
  std::optional<double> height_;
  std::optional<double> width_;
  QSvgRenderer renderer_;
};

}  // namespace rododez::kit
