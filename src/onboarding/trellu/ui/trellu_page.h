#pragma once

#include <QPointer>
#include <QWidget>

#include "onboarding/trellu/route/trellu_route_args.h"
#include "onboarding/trellu/state_management/trellu_state.h"
#include "onboarding/trellu/ui/trellu_widgets.h"
#include "platform/broadcast.h"

namespace rododez::shell {
class AppRouter;
}  // namespace rododez::shell

namespace rododez::onboarding {

// The onboarding page: shows the page of the state machine's current state, lays the loading
// overlay over it while the state machine works, shows the error popups, closes itself when told
// and hands the activation code back. It neither creates nor closes the state machine.
class TrelluPage : public QWidget {
 public:
  TrelluPage(TrelluRouteArgs args, shell::AppRouter* router, QWidget* parent = nullptr);
  ~TrelluPage() override;

  [[nodiscard]] QWidget* currentPage() const { return page_; }
  [[nodiscard]] TrustedSpinnerPopup* loadingOverlay() const { return spinner_; }
  [[nodiscard]] TrelluSingleButtonPopup* openPopup() const { return popup_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void listener(const TrelluState& state);
  void buildPage(const TrelluState& state);
  void showLoading(const TrelluState& state);
  void placeSpinner();
  void showPopupWithCustomError(const ErrorFields& error);
  void closeFlow();
  void closeToFirst();

  TrelluRouteArgs args_;
  shell::AppRouter* router_;
  platform::Subscription states_;
  QPointer<QWidget> page_;
  QWidget* overlay_ = nullptr;  // swallows pointer input while loading
  TrustedSpinnerPopup* spinner_ = nullptr;
  QPointer<TrelluSingleButtonPopup> popup_;
  bool built_ = false;
};

}  // namespace rododez::onboarding
