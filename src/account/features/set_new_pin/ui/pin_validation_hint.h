#pragma once

#include "kit/utils/wla_scaled.h"

#include <QTextDocument>
#include <QWidget>

namespace rododez::account {

// The fixed hint box beside the fields of a new PIN: a light rounded box as wide as it is allowed
// to be, holding one paragraph of four message runs (regular, semi-bold, regular, semi-bold),
// 14 x S in one dark colour. The runs are joined as they stand: spacing comes from the texts.
class PinValidationHint : public kit::WlaScaled<QWidget> {
 public:
  explicit PinValidationHint(QWidget* parent = nullptr);

  // The paragraph as read (the four runs joined).
  [[nodiscard]] static QString plainText();
  // The paragraph as shown now.
  [[nodiscard]] QString shownText() const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void applyScale() override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void readTexts();
  [[nodiscard]] int padding() const;

  mutable QTextDocument document_;
};

}  // namespace rododez::account
