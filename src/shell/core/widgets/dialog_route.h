#pragma once

#include <QColor>
#include <QMarginsF>
#include <QWidget>

#include "kit/utils/wla_scaled.h"

class QVBoxLayout;

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::shell {

// A modal dialog as a route of the navigator: it covers the window with its barrier (0xFF0D1523
// at opacity 0.24), which swallows every tap, and shows its card in the middle.
class DialogRoute : public QWidget {
  Q_OBJECT

 public:
  // The barrier colour of every dialog of the shell and the account flows.
  static QColor barrierColor();

  // Pushes a dialog route with `card` on `navigator`, which gives it the keyboard.
  static DialogRoute* show(framework::Navigator& navigator, QWidget* card, double cardWidth);

  [[nodiscard]] QWidget* card() const { return card_; }

  // Removes this dialog's own route from its navigator, wherever it lies in the stack.
  void close();
  // The dialog route `widget` is part of, or null.
  static DialogRoute* of(const QWidget* widget);

  // Whether the global Escape handling may close this dialog (Navigator::isEscapeDismissible).
  // Dialogs whose buttons decide when they close say no.
  [[nodiscard]] bool isEscapeDismissible() const;
  void setEscapeDismissible(bool dismissible);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  DialogRoute(QWidget* card, double cardWidth);
  void placeCard();

  QWidget* card_;
  double cardWidth_;  // x S
};

// The card of an alert dialog: a title area, a content area and a row (or, from three on, a
// column) of text actions below a divider, on a light rounded panel.
class AlertDialogCard : public kit::WlaScaled<QWidget> {
 public:
  struct Style {
    QColor background;
    double radius = 14;                 // not scaled
    QMarginsF padding{16, 20, 16, 20};  // x S, around title and content
    double titleGap = 4;                // x S, between title and content
  };

  AlertDialogCard(QWidget* title, QWidget* content, QList<QWidget*> actions, Style style,
                  QWidget* parent = nullptr);

  [[nodiscard]] const QList<QWidget*>& actions() const { return actions_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void applyScale() override;

 private:
  QList<QWidget*> actions_;
  Style style_;
  QVBoxLayout* body_ = nullptr;
};

}  // namespace rododez::shell
