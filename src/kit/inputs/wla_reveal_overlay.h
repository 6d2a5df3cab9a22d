#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace rododez::kit {

// Shows a masked field's secret in clear without unmasking the field: the field is drawn fully
// transparent and this row, laid over it by its owner, paints the text. The field itself stays a
// password field all the while, so assistive technology reads only the mask and copy, cut and
// drag stay off also while the secret shows.
class WlaRevealOverlay : public QWidget {
 public:
  struct Params {
    // The secret to draw. A text that is the overlay's alone is overwritten after each use.
    std::function<QString()> text;
    // Where to draw a caret (a character index), or none.
    std::function<std::optional<int>()> caret{};
    int lead = 8;  // space before the text
    // Hides the field's own drawing while revealed (true) and shows it again (false); absent: the
    // whole field turns transparent, for a field whose frame is drawn by its owner.
    std::function<void(bool)> hideField{};
    // Painted under the text, inset by `backgroundInset` (a field's border), so nothing the field
    // draws (its caret) shows through; absent: nothing.
    std::optional<QColor> background{};
    int backgroundInset = 0;
  };

  WlaRevealOverlay(QLineEdit* field, Params params, QWidget* parent);

  void setRevealed(bool revealed);
  [[nodiscard]] bool revealed() const { return revealed_; }
  // What is drawn in clear: the secret while revealed, empty while masked.
  [[nodiscard]] QString revealedText() const;
  // The x position just after the drawn text.
  [[nodiscard]] int textEnd() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int scroll(int advance) const;

  Params params_;
  bool revealed_ = false;
};

}  // namespace rododez::kit
