#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace rododez::shell {

// Sets the window up at start-up and re-applies the size rule after it is moved, focused,
// unfocused or restored (a second time 200 ms later when two computations agree), so the window
// follows the screen it is on. The title is read again when the language changes.
class AppSizeWrapper : public QObject {
  Q_OBJECT

 public:
  AppSizeWrapper(QWidget& window, std::function<QString()> title);

  // The window events that re-apply the size rule ("moved", "focus", "blur", "restore").
  void onWindowEvent(const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void changeWindowSize();

  QPointer<QWidget> window_;
  std::function<QString()> title_;
};

}  // namespace rododez::shell
