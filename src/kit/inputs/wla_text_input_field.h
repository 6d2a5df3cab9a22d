#pragma once

#include <functional>

#include "kit/inputs/text_input_formatter.h"
#include "kit/inputs/wla_input_frame.h"

namespace rododez::kit {

// The kit's plain single-line input, 40 x T x S high. Text 0xFF343840 at size 14; border green
// while focused, light while enabled, the disabled border colour while not enabled (disabled in
// Qt's terms: read-only, never focused; taps go to the parent).
class WlaTextInputField : public WlaInputFrame {
 public:
  struct Params {
    bool autofocus = false;
    QString hintText{};
    bool enabled = true;
    TextInputFormatters inputFormatters{};
    std::function<void(const QString&)> onChanged{};
    std::optional<QColor> fillColor{};
    QColor disabledBorderColor = QColor::fromRgba(0xFFE7EAF0);
    QColor hintColor = QColor::fromRgba(0xFFE7EAF0);
    QWidget* suffixIcon = nullptr;
    // The field's name for assistive technology; absent: the hint text.
    QString accessibleName{};
  };

  explicit WlaTextInputField(Params params, QWidget* parent = nullptr);

  [[nodiscard]] bool isFieldEnabled() const { return enabled_; }
  void setDisabledBorderColor(const QColor& color);
  [[nodiscard]] QColor borderColor() const override;
  [[nodiscard]] QWidget* suffixIcon() const { return suffix_; }

 protected:
  void applyScale() override;
  void showEvent(QShowEvent* event) override;

 private:
  bool enabled_;
  bool autofocus_;
  QColor disabledBorderColor_;
  QWidget* suffix_;
};

}  // namespace rododez::kit
