#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::transactions {

// Whether the configured presentation (`tmsType`) is the bottom sheet: "bottomsheet" in any
// letter case. The listener's choice of panel and the display of that panel both ask this one
// question, so a panel built for the sheet is never squeezed into a dialog.
bool isBottomSheetPresentation(const QString& tmsType);

// A modal sheet of the transaction panels as an overlay route: a black 60 % barrier over the
// window and the panel along the bottom, 90 % of the window high, with rounded corners. It is not
// dismissible: a tap on the barrier and Escape do nothing; only the panel's own buttons (returning
// to the dashboard) close it.
class TransactionSheetRoute : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kHeightFactor = 0.9;
  static constexpr double kRadius = 12;

  static TransactionSheetRoute* show(framework::Navigator& navigator, QWidget* panel);

  [[nodiscard]] QWidget* panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TransactionSheetRoute(QWidget* panel);
  void placePanel();

  QWidget* panel_;
  QPointer<framework::Navigator> navigator_;
};

// A dialog card for the transaction panels: white, rounded, 80 % of the window high.
class TransactionDialogCard : public QWidget {
  Q_OBJECT

 public:
  explicit TransactionDialogCard(QWidget* panel);
  [[nodiscard]] QWidget* panel() const { return panel_; }
  [[nodiscard]] QSize sizeHint() const override;
  // Its height follows the window, not its content, so a long transaction scrolls inside it.
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* panel_;
};

// Shows a panel over the navigator, not dismissible from outside: as a bottom sheet, or as a
// dialog. Returns the route widget.
QWidget* showTransactionPanel(framework::Navigator& navigator, QWidget* panel, bool bottomSheet);

}  // namespace rododez::transactions
