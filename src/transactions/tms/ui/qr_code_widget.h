#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

#include "kit/utils/wla_scaled.h"

namespace rododez::transactions {

// A QR code of `data`: automatic version, error correction L, square black modules on a
// transparent background inside a quiet margin of 10 logical pixels; `size` x S square.
class QRCodeWidget : public kit::WlaScaled<QWidget> {
 public:
  static constexpr double kMargin = 10;
  // The most bytes a QR code holds (version 40, 8-bit data, error correction L).
  static constexpr qsizetype kMaxBytes = 2953;

  QRCodeWidget(QString data, double size, QWidget* parent = nullptr);

  [[nodiscard]] const QString& data() const { return data_; }
  // The modules, row by row (true: dark); empty when the data cannot be encoded.
  [[nodiscard]] const std::vector<std::vector<bool>>& modules() const { return modules_; }
  // The symbol's version (1..40); 0 when the data cannot be encoded.
  [[nodiscard]] int version() const { return version_; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

  // Encodes `data` as 8-bit bytes (UTF-8) with error correction L; nothing for data beyond
  // `kMaxBytes`, which is refused before any work is done on it.
  static std::vector<std::vector<bool>> encode(const QString& data, int* version = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void applyScale() override;

 private:
  QString data_;
  double size_;
  int version_ = 0;
  std::vector<std::vector<bool>> modules_;
};

}  // namespace rododez::transactions
