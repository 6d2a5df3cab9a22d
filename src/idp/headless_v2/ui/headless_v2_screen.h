#pragma once
// The screen on which every server-driven form is shown: it owns one form flow driver and draws
// its states natively (header, description, one view per field, the form's buttons), shows the
// driver's popups and passes the flow's results on to its host.

#include "bridge/domain/corvex_repo.h"
#include "idp/features/home/models/form_text_config_model.h"
#include "idp/headless_v2/headless_v2_cubit.h"
#include "platform/clock.h"
#include "platform/liveness.h"
#include "shell/features/settings_sheet/menu_bottom_sheet.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::kit {
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::idp {

// A host that keeps the flow's popups back for a while: the update dialog over the login screen,
// which nothing of the flow may cover. The screen finds it among its parents.
class FlowPopupHold {
 public:
  virtual ~FlowPopupHold() = default;
  [[nodiscard]] virtual bool holdsFlowPopups() const = 0;
  // Runs `present` once the hold ends (at once when there is none).
  virtual void afterFlowPopupHold(std::function<void()> present) = 0;
};

class HeadlessV2Screen : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    HeadlessV2ConfigModel config;
    JsonFormScope scope = JsonFormScope::login;
    HeadlessV2Cubit::SuccessCallback onSuccess;  // may be empty
    std::function<void()> onRemoveUser;          // may be empty
    std::function<void()> onLogout;              // may be empty
    std::function<void()> onSubsequentLogin;
    QString tenantId;
    std::shared_ptr<bridge::SdkHandlerRepo> repo;
    FormTextConfigModel textConfig;
    std::vector<std::uint8_t> byteList;
    std::optional<shell::MenuBottomSheet::Options> menuSheet;
    QStringList users;
    std::function<void(QString)> onUserPicked;
    std::function<void()> onAddUser;        // may be empty
    std::function<void()> onRemoveUserTap;  // may be empty
    std::function<void()> onBack;           // may be empty
    std::optional<QString> userEmail;
    // The navigator whose top route the flow closes and on which its popups are shown.
    framework::Navigator* navigator = nullptr;
    const platform::Clock* clock = nullptr;  // count-downs; absent: the system clock
    // Made by the screen from `repo`, `tenantId` and `textConfig` when absent.
    std::shared_ptr<HeadlessV2Service> service;
  };

  explicit HeadlessV2Screen(Params params, QWidget* parent = nullptr);
  ~HeadlessV2Screen() override;

  [[nodiscard]] HeadlessV2Cubit& driver() { return *driver_; }
  [[nodiscard]] const Params& params() const { return params_; }
  // The bottom buttons as shown, top to bottom.
  [[nodiscard]] QList<kit::WlaPrimaryButton*> bottomButtons() const { return bottomButtons_; }
  [[nodiscard]] QList<QWidget*> fieldViews() const { return fieldViews_; }
  [[nodiscard]] bool showsLogoHeader() const;
  [[nodiscard]] bool showsInfoPage() const;
  [[nodiscard]] QWidget* popup() const { return popup_; }
  // The back arrow of the app-bar layout (and of the logo header, with `onBack`).
  void pressBack();
  // Enter in the last input: presses the form's submitting button; false when it has none to press.
  bool pressSubmitButton();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  HeadlessV2Cubit::Params driverParams();
  QWidget* buildFormPage();
  QWidget* buildAppBar();
  QWidget* buildLogoHeader();
  QWidget* buildBody();
  QWidget* buildInfoPage();
  static QWidget* makeBackArrow(std::function<void()> onTap);
  // The menu of the app bar and of the logo header (none without a menu sheet).
  QWidget* makeMenuButton();
  void onState(const HeadlessV2State& state);
  void rebuildFields(const HeadlessV2State& state);
  void rebuildButtons(const HeadlessV2State& state);
  // A button of the form's own: it runs its action, or `fallback` when the action has no
  // handler of its own (the form's submit).
  kit::WlaPrimaryButton* makeActionButton(const ButtonModel& button,
                                          std::function<void()> fallback);
  void updateHeader(const HeadlessV2State& state);
  void updateInfoPage(const HeadlessV2State& state);
  void showPopup(std::optional<QString> title, std::optional<QString> message,
                 std::vector<PopupAction> actions);
  void showPopupNow(std::optional<QString> title, std::optional<QString> message,
                    std::vector<PopupAction> actions);
  void popTop();
  void openMenu();

  Params params_;
  std::unique_ptr<HeadlessV2Cubit> driver_;
  platform::Subscription states_;
  bool removalRequested_ = false;

  QStackedLayout* pages_ = nullptr;
  QWidget* formPage_ = nullptr;
  QWidget* infoPage_ = nullptr;
  QWidget* appBar_ = nullptr;
  QLabel* appBarTitle_ = nullptr;
  QWidget* logoHeader_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* bottomSpacer_ = nullptr;
  QWidget* loneSpinner_ = nullptr;
  QWidget* busySpinner_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  QWidget* description_ = nullptr;
  QWidget* buttonsBox_ = nullptr;
  QVBoxLayout* buttonsLayout_ = nullptr;
  QLabel* infoTitle_ = nullptr;
  QLabel* infoDescription_ = nullptr;
  QWidget* infoButtonBox_ = nullptr;
  QList<QWidget*> fieldViews_;
  QList<kit::WlaPrimaryButton*> bottomButtons_;
  std::vector<std::shared_ptr<FieldWidget>> shownForms_;
  std::vector<ButtonModel> shownButtons_;
  QPointer<QWidget> popup_;
  platform::Liveness liveness_;
};

}  // namespace rododez::idp
