#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "platform/clock.h"
#include "shell/features/root/transaction_confirmation.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/state_management/tms_bloc.h"
#include "transactions/tms/ui/transaction_contents.h"

namespace rododez::transactions {

// Puts transaction confirmation on the screen. It lies around the routed pages, owns the one
// TmsBloc of the application (pages reach it with `of(widget)`, or, without knowing this module,
// through shell::TransactionConfirmation), and shows a panel for every state that is to be
// shown: a transaction, a result or a display message. Before each panel the panels shown before
// are closed and the router returns to the dashboard.
//
// Presentation: with `tmsType` "bottomsheet" (any letter case) the bottom-sheet panels, shown by
// `showPanel` as a sheet; otherwise the dialog panel (and the display-message panel) in a dialog.
class TransactionListener : public QWidget, public shell::TransactionConfirmation {
  Q_OBJECT

 public:
  struct Params {
    bridge::MasterEventListener* api = nullptr;
    bridge::SdkHandlerRepo* repo = nullptr;
    QString tmsType;
    // The routed pages; the listener holds them, filling its whole area.
    QPointer<QWidget> child;
    TransactionScreenContent screenContent;
    TransactionStatusContent successContent;
    TransactionStatusContent failureContent;
    TransactionStatusContent timeoutContent;
    // The bottom-sheet page of a lost connection (the engine's, or its restart's).
    TransactionStatusContent connectionLostContent;
    TransactionTokenPanelContent tokenPanelContent;
    // Returns the router to the dashboard (when one is on the route stack).
    std::function<void()> navigateToDashboard;
    // Shows a panel (bottom sheet when the second argument is true, else dialog) and returns its
    // route widget.
    std::function<QWidget*(QWidget* panel, bool bottomSheet)> showPanel;
    // The parser shared with the state machine; absent: the application's one parser.
    TransactionJsonParser* parser = nullptr;
    // Count-downs, tap locks and the 500 ms result delay; absent: the system clock.
    const platform::Clock* clock = nullptr;
    std::function<void()> bringWindowToFront;
    // Stop the idle time-out while a panel waits for the customer or an answered transaction for
    // its end, and start it afresh when that wait is over (TmsBloc::Options).
    std::function<void()> pauseIdleTimeOut;
    std::function<void()> resumeIdleTimeOut;
    // How much of a text the panels take on (the state machine reads transactions within it, the
    // display-message panel its messages); beyond it Accept is withheld.
    PanelTextLimits textLimits;
    // Fills the contents above again in the current language; run when the language changes.
    // Absent: they stay as given.
    std::function<void(Params&)> readTexts;
  };

  explicit TransactionListener(Params params, QWidget* parent = nullptr);
  ~TransactionListener() override;

  [[nodiscard]] TmsBloc& tmsBloc() { return *tmsBloc_; }
  [[nodiscard]] QWidget* child() const { return params_.child; }
  [[nodiscard]] bool bottomSheetPanels() const { return bottomSheet_; }
  // The panel shown last while it is open; null otherwise.
  [[nodiscard]] QWidget* currentPanel() const;

  // The listener around `widget`, found up its parents; null when there is none.
  static TransactionListener* of(const QWidget* widget);

  void setOpenForTransaction(bool open) override;

  // Closes the open panels and returns the router to the dashboard.
  void returnToDashboard();
  // Closes the open panels only.
  void closePanels();
  // A panel of ours is still on a route stack.
  [[nodiscard]] bool panelOnScreen() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void onState(const TmsState& state);
  [[nodiscard]] QWidget* buildTransactionPanel(const TmsState& state);
  [[nodiscard]] QWidget* buildTokenPanel(const TmsState& state);
  [[nodiscard]] TransactionStatusContent withReturn(TransactionStatusContent content);

  Params params_;
  bool bottomSheet_;
  std::unique_ptr<TmsBloc> tmsBloc_;
  platform::Subscription states_;
  QList<QPointer<QWidget>> routes_;
  QPointer<QWidget> currentPanel_;
  // A dashboard holds confirmation open, as it said last.
  bool confirmationOpen_ = false;
};

}  // namespace rododez::transactions
