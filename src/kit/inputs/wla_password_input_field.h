#pragma once

#include <functional>

#include "kit/cubits/wla_password_input_field_cubit.h"
#include "kit/inputs/text_input_formatter.h"
#include "kit/inputs/wla_input_frame.h"

class QHBoxLayout;

namespace rododez::kit {

class WlaIconButton;
class WlaRevealOverlay;

// A masked input for secrets that are not PINs, with a show/hide icon that appears once the text
// holds something other than white space. Revealed, the text is drawn in clear over the input,
// which stays a password input: assistive technology and the clipboard get only the mask.
class WlaPasswordInputField : public WlaInputFrame {
 public:
  struct Params {
    QString hintText{};
    TextInputFormatters inputFormatters{};
    std::function<void(const QString&)> onChanged{};
    QString showIcon{};  // SVG shown while masked
    QString hideIcon{};  // SVG shown while revealed
    std::optional<QColor> fillColor{};
    std::function<void(const QString&)> onSubmitted{};
    QColor hintColor = QColor::fromRgba(0xFFE7EAF0);
    // The field's name for assistive technology (the label above it); absent: the hint text.
    QString accessibleName{};
  };

  explicit WlaPasswordInputField(Params params, QWidget* parent = nullptr);

  [[nodiscard]] const WlaPasswordInputFieldCubit& cubit() const { return cubit_; }
  [[nodiscard]] WlaIconButton* iconButton() const { return icon_; }
  // What is drawn in clear: the text while revealed, empty while masked.
  [[nodiscard]] QString revealedText() const;
  [[nodiscard]] QColor borderColor() const override;

 protected:
  void focusChanged() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The eye at the end of the field that shows or hides the password.
  void addShowButton(QHBoxLayout& row);
  // The field's colours, hint and name, masked.
  void setUpInput();
  // The clear text is drawn over the masked field while it shows.
  void addReveal();
  // Edits pass the formatters and are reported; Enter submits.
  void connectInput();
  void render();

  Params params_;
  WlaPasswordInputFieldCubit cubit_;
  ListenerHandle cubitListener_;
  WlaIconButton* icon_;
  WlaRevealOverlay* reveal_;
};

}  // namespace rododez::kit
