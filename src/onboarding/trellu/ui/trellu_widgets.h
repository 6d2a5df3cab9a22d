#pragma once

#include <QColor>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/inputs/text_input_formatter.h"
#include "kit/texts/wla_texts.h"

namespace rododez::onboarding {

// A text in weight 600, start-aligned, across the full width, at most `maxLines` lines.
class SemiBoldText : public kit::WlaPrimaryText {
 public:
  SemiBoldText(const QString& text, const QColor& color, double size,
               std::optional<int> maxLines = std::nullopt, QWidget* parent = nullptr);
};

// Upper-cases the whole text and keeps the caret.
class TrelluUpperCaseTextFormatter : public kit::TextInputFormatter {
 public:
  [[nodiscard]] kit::TextEditingValue formatEditUpdate(
      const kit::TextEditingValue& oldValue, const kit::TextEditingValue& newValue) const override;
};

// Lays digits into a mask whose "#" each take one digit 0 to 9; the other characters of the mask
// are inserted when a digit follows them.
class MaskTextInputFormatter : public kit::TextInputFormatter {
 public:
  explicit MaskTextInputFormatter(QString mask) : mask_(std::move(mask)) {}
  void setMask(QString mask) { mask_ = std::move(mask); }
  [[nodiscard]] kit::TextEditingValue formatEditUpdate(
      const kit::TextEditingValue& oldValue, const kit::TextEditingValue& newValue) const override;
  [[nodiscard]] QString apply(const QString& text) const;

 private:
  QString mask_;
};

// Styles a line edit as the onboarding inputs: not filled, an underline that turns `accent` and
// 2 wide while focused, 52 (x S) high.
void styleUnderlineInput(QLineEdit* edit, const QColor& accent, double scale);

// An arrow drawn as a chevron with a shaft, pointing back (left) or forward (right).
class ArrowIcon : public QWidget {
 public:
  ArrowIcon(bool forward, const QColor& color, double size, std::function<void()> onTap = {},
            QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool forward_;
  QColor color_;
  std::function<void()> onTap_;
};

// The onboarding's error dialog: title, message and one "OK" that closes it.
class TrelluPopupTitle : public kit::WlaPrimaryText {
 public:
  explicit TrelluPopupTitle(const QString& text, QWidget* parent = nullptr);
};
class TrelluPopupDescription : public kit::WlaPrimaryText {
 public:
  explicit TrelluPopupDescription(const QString& text, QWidget* parent = nullptr);
};
class TrelluPopupButton : public kit::WlaPrimaryTextLink {
 public:
  TrelluPopupButton(std::function<void()> onTap, QWidget* parent = nullptr);
};
class TrelluSingleButtonPopup : public QWidget {
 public:
  TrelluSingleButtonPopup(const QString& title, const QString& description,
                          QWidget* parent = nullptr);
  [[nodiscard]] TrelluPopupButton* button() const { return button_; }
  void close();

 private:
  TrelluPopupButton* button_;
};

// The loading overlay's box: the spinner with the icon in its centre, then the two texts.
class TrustedSpinnerPopup : public QWidget {
 public:
  TrustedSpinnerPopup(const QString& primaryText, const QString& secondaryText,
                      const QString& iconSvg, QWidget* parent = nullptr);
  [[nodiscard]] QString primaryText() const { return primary_; }
  [[nodiscard]] QString secondaryText() const { return secondary_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildSpinner(const QString& iconSvg, double s);

  QString primary_;
  QString secondary_;
};

// Opens an address from the page configuration in the browser, only when it is https.
void handleTrelluUrl(const QString& address);

}  // namespace rododez::onboarding
