#pragma once

#include "kit/texts/wla_texts.h"

#include <QWidget>

#include <functional>

namespace rododez::shell {

class AlertDialogCard;

// The popup's title: secondary text, 0xFF232935, size 15, centred.
class PopupTitle : public kit::WlaSecondaryText {
 public:
  explicit PopupTitle(const QString& text, QWidget* parent = nullptr);
};

// The popup's message: primary text, 0xFF394253, size 13, wrapping, centred.
class PopupDescription : public kit::WlaPrimaryText {
 public:
  explicit PopupDescription(const QString& text, QWidget* parent = nullptr);
};

// A flat text action of a popup, its label in the configured primary colour at size 15. When
// pressed it first closes its own dialog (when `closesDialog`), then runs `onPressed`.
class PopupButton : public kit::WlaScaled<QWidget> {
 public:
  PopupButton(const QString& label, std::function<void()> onPressed, bool closesDialog,
              QWidget* parent = nullptr);

  [[nodiscard]] QString label() const { return label_->text(); }
  [[nodiscard]] bool closesDialog() const { return closesDialog_; }
  // What a tap does. A dialog answers one press: once it has left its navigator's stack (closed
  // by this button or another of its buttons), a press that still reaches it (a second click,
  // Return or Space before it is gone) does nothing.
  void press();

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void applyScale() override;

 private:
  kit::WlaSecondaryText* label_;
  std::function<void()> onPressed_;
  // Whether the dialog this button belongs to is still on its navigator's stack.
  [[nodiscard]] bool dialogOnStack() const;

  bool closesDialog_;
  bool pressed_ = false;
};

// Alert dialog with one "OK" action; Enter closes it and runs `onPressed`, Escape runs
// `onPressed` and leaves closing to the global Escape handling.
class SingleButtonPopup : public QWidget {
 public:
  SingleButtonPopup(const QString& title, const QString& message, std::function<void()> onPressed,
                    QWidget* parent = nullptr);
  [[nodiscard]] AlertDialogCard* card() const { return card_; }

 private:
  AlertDialogCard* card_;
};

// Alert dialog with a cancel action (no callback) and an action; both close it.
class DoubleButtonPopup : public QWidget {
 public:
  DoubleButtonPopup(const QString& title, const QString& message, std::function<void()> onPressed,
                    const QString& actionLabel, const QString& cancelLabel,
                    QWidget* parent = nullptr);
  [[nodiscard]] AlertDialogCard* card() const { return card_; }

 private:
  AlertDialogCard* card_;
};

// Alert dialog with secondary, primary and (when labelled) extra actions. None of them closes
// the dialog: their callbacks decide whether and when it closes.
class TripleButtonPopup : public QWidget {
 public:
  TripleButtonPopup(const QString& title, const QString& message,
                    std::function<void()> onPrimaryPressed,
                    std::function<void()> onSecondaryPressed, std::function<void()> onExtraPressed,
                    const QString& primaryLabel, const QString& secondaryLabel,
                    const QString& extraLabel, QWidget* parent = nullptr);
  [[nodiscard]] AlertDialogCard* card() const { return card_; }

 private:
  AlertDialogCard* card_;
};

}  // namespace rododez::shell
