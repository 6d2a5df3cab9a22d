#pragma once

#include <QLineEdit>
#include <QStringList>
#include <functional>
#include <optional>

#include "kit/cubits/wla_secure_input_field_provider.h"
#include "kit/utils/change_notifier.h"

namespace rododez::kit {

// A masked field that keeps the typed characters out of its own text: each typed character moves
// into the caller's list of held characters and the visible text is replaced by random decoys of
// the same count. The line edit never holds a real character longer than one edit.
class WlaSecureTextField : public QLineEdit {
 public:
  static constexpr auto kDecoyAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789[]+";

  struct Params {
    std::optional<int> maxLength{};
    std::function<void(const QStringList&)> onSubmitted{};  // a signal only: given the decoys
    std::function<void(const QStringList&)> onChanged{};    // given the held characters
    WlaSecureInputFieldProvider* provider = nullptr;
    QString hintText{};
    bool autofocus = false;
    // Wired: an emptied text clears the held characters, focus changes reach the provider, and
    // any change of `focusRequest` makes the field take the focus.
    bool wired = false;
    QStringList* heldCharacters = nullptr;  // the caller's list; required
    ValueNotifier<bool>* focusRequest = nullptr;
    std::optional<QColor> cursorColor{};
  };

  explicit WlaSecureTextField(Params params, QWidget* parent = nullptr);
  ~WlaSecureTextField() override;

  [[nodiscard]] const QStringList& heldCharacters() const { return *held_; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // A masked, unselectable field with the hint as its only name.
  void setUpLook();
  void connectEdits();
  void onTextEdited(const QString& text);
  void onTextChanged(const QString& text);
  // Replaces the visible text by `length` fresh decoys with the caret at `cursorPosition`.
  void setControllerValue(qsizetype length, int cursorPosition);
  void changed();

  Params params_;
  QStringList* held_;
  QString previous_;  // the visible text after the field's last own change
  ListenerHandle focusRequestListener_;
  bool settingText_ = false;
  bool autofocus_;
};

}  // namespace rododez::kit
