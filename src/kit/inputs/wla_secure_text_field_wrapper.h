#pragma once

#include <QStringList>
#include <functional>

#include "kit/cubits/wla_secure_input_field_provider.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "kit/utils/wla_scaled.h"

class QHBoxLayout;

namespace rododez::kit {

class WlaBlinkingCursorWidget;
class WlaRevealOverlay;
class WlaIconButton;

// The PIN input of the account flows: a framed secure field (at most 30 characters) with a
// show/hide icon; in reveal mode the held characters are drawn in clear with a blinking cursor.
// It owns the held characters; the arrow keys do nothing in it.
class WlaSecureTextFieldWrapper : public WlaScaled<QWidget> {
 public:
  static constexpr int kMaxLength = 30;

  struct Params {
    QString showIcon{};  // SVG shown while masked
    QString hideIcon{};  // SVG shown while revealed
    QString hintText{};
    std::function<void(const QStringList&)> onSubmitted{};
    std::function<void(const QStringList&)> onChanged{};
    bool autofocus = false;
    // The field's name for assistive technology (the label above it); absent: the hint text.
    QString accessibleName{};
  };

  explicit WlaSecureTextFieldWrapper(Params params, QWidget* parent = nullptr);
  ~WlaSecureTextFieldWrapper() override;

  // The field's text controller and focus node: clearing it clears the PIN.
  [[nodiscard]] WlaSecureTextField* field() const { return field_; }
  [[nodiscard]] const QStringList& heldCharacters() const { return held_; }
  [[nodiscard]] const WlaSecureInputFieldProvider& provider() const { return provider_; }
  [[nodiscard]] WlaIconButton* iconButton() const { return icon_; }
  [[nodiscard]] WlaBlinkingCursorWidget* blinkingCursor() const { return cursor_; }
  // The characters drawn in clear while revealed (empty while masked).
  [[nodiscard]] QString revealedText() const;

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void applyScale() override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The field, with the revealed characters and the cursor drawn over it.
  void addInputArea(QHBoxLayout& row);
  // The eye that shows or hides the characters and gives the field its focus back.
  void addShowButton(QHBoxLayout& row);
  void render();

  Params params_;
  QStringList held_;
  ValueNotifier<bool> focusRequest_{false};
  WlaSecureInputFieldProvider provider_;
  WlaSecureTextField* field_;
  QWidget* inputArea_;
  WlaRevealOverlay* reveal_;
  WlaBlinkingCursorWidget* cursor_;
  WlaIconButton* icon_;
  ListenerHandle providerListener_;
};

}  // namespace rododez::kit
