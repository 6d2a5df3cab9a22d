#pragma once

#include <QWidget>

#include <functional>

namespace rododez::shell {

class AppRouter;

// Wraps the whole application content and gives the keyboard its application-wide meaning: a
// released Escape goes back one step (closes the top dialog or leaves the current screen) unless
// the onboarding route is shown, a progress dialog is up or the top dialog may not be dismissed;
// on the onboarding route a released Tab drops the keyboard focus. It never consumes a key event
// and never takes the focus itself.
class FocusWrapper : public QWidget {
 public:
  struct Params {
    QWidget* child = nullptr;
    AppRouter* router = nullptr;
    // Whether a loading or progress dialog is currently asked for.
    std::function<bool()> isLoadingIndicatorShown{};
  };

  explicit FocusWrapper(Params params, QWidget* parent = nullptr);

  [[nodiscard]] QWidget* child() const { return child_; }
  // Puts `child` in place of the current child (which is left to whoever took it over).
  void setChild(QWidget* child);

 protected:
  // Key releases are seen on their way to the view that holds the focus, since some views (text
  // fields) keep every release to themselves; nothing is consumed.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handleKeyEvent(QKeyEvent* event);
  [[nodiscard]] QString currentPageName() const;
  void escapeReleased();
  void tabReleased();

  QWidget* child_;
  AppRouter* router_;
  std::function<bool()> isLoadingIndicatorShown_;
};

}  // namespace rododez::shell
