#pragma once

#include "idp/app_update/app_update_cubit.h"
#include "idp/headless_v2/ui/headless_v2_screen.h"

#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::idp {

// Texts of the update dialogs, handed in by the home page.
struct UpdateMsgModel {
  QString updateAvailableTitle;
  QString updateNecessaryTitle;
  QString updateNecessaryContent;
};

// A dialog with a title, a text and one "OK" button; releasing Escape runs the button's action.
class SingleButtonAlertDialog : public QWidget {
  Q_OBJECT

 public:
  SingleButtonAlertDialog(const QString& title, const QString& content, std::function<void()> onOk,
                          QWidget* parent = nullptr);
  void press();

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> onOk_;
};

// Wraps the login screen in the app-settings update check: while a newer build is announced the
// login screen is hidden behind a placeholder and a dialog asks the user to acknowledge. The
// login flow's popups wait until then: nothing of the flow covers the update dialog.
class AppUpdateWrapper : public QWidget, public FlowPopupHold {
  Q_OBJECT

 public:
  struct Params {
    UpdateMsgModel updateMsgModel;
    int buildNumber = 0;
    QWidget* child = nullptr;  // the login screen; the wrapper takes it
    std::shared_ptr<AppUpdateService> service;
    framework::Navigator* navigator = nullptr;  // where the dialog is shown
    AppUpdateCubit::Now now;                    // absent: the local time
    std::function<void(int)> exitProcess;       // absent: leaves the event loop with the code
  };

  explicit AppUpdateWrapper(Params params, QWidget* parent = nullptr);
  ~AppUpdateWrapper() override;

  [[nodiscard]] AppUpdateCubit& cubit() { return *cubit_; }
  [[nodiscard]] bool showsPlaceholder() const;
  [[nodiscard]] QWidget* child() const { return params_.child; }
  // A new login screen in the old one's place (another user chosen): the check, which runs once
  // for the wrapper's life, is not repeated.
  void setChild(QWidget* child);

  [[nodiscard]] bool holdsFlowPopups() const override;
  void afterFlowPopupHold(std::function<void()> present) override;
  // The update dialog while it is shown.
  [[nodiscard]] SingleButtonAlertDialog* dialog() const { return dialog_; }

 private:
  void onState(const AppUpdateState& state);

  Params params_;
  std::unique_ptr<AppUpdateCubit> cubit_;
  QStackedLayout* stack_;
  QWidget* placeholder_;
  QPointer<SingleButtonAlertDialog> dialog_;
  platform::Subscription states_;
  std::vector<std::function<void()>> heldPopups_;
};

// The band with the gradient of the primary colour and the dots picture, over the page colour.
QWidget* makeLogoBand(double height, QWidget* parent = nullptr);

}  // namespace rododez::idp
