#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace rododez::shell {

class AppRouter;

// Wraps the whole application content and gives the keyboard its application-wide meaning: a
// released Escape goes back one step (closes the top dialog or leaves the current screen) unless
// the onboarding route is shown, a progress dialog is up or the top dialog may not be dismissed;
// on the onboarding route a released Tab drops the keyboard focus, and the next Tab or Shift+Tab
// takes it back into the page's order, one step on from where it was last seen, and leaves it
// there. It never consumes a key event and never takes the focus itself.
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
  void tabPressed(QKeyEvent* event, QWidget* focused);
  void escapeReleased();
  void tabReleased();

  QWidget* child_;
  AppRouter* router_;
  std::function<bool()> isLoadingIndicatorShown_;
  // What held the focus when the Tab now down was pressed, on the onboarding route.
  QPointer<QWidget> tabOrigin_;
  // Where the focus was last seen before a Tab dropped it: the next Tab moves on from there.
  QPointer<QWidget> resumeFrom_;
  // The Tab now down brought the focus back: its release leaves it where it is.
  bool keepOnRelease_ = false;
};

}  // namespace rododez::shell
