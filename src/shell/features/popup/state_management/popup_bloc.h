#pragma once

#include "framework/bloc/bloc.h"

#include <QString>

#include <functional>
#include <variant>

namespace rododez::shell {

// An action without arguments and result; may be empty.
using PopupCallback = std::function<void()>;

// Events (no value equality).
struct ShowSingleButtonPopupEvent {
  QString title;
  QString message;
  PopupCallback onPressed;
};
struct ShowDoubleButtonPopupEvent {
  QString title;
  QString message;
  PopupCallback onPressed;  // of the action button
  QString actionLabel;
  QString cancelLabel;
};
struct ShowTripleButtonPopupEvent {
  QString title;
  QString message;
  PopupCallback onPrimaryPressed;
  QString primaryLabel;
  PopupCallback onSecondaryPressed;
  QString secondaryLabel;
  PopupCallback onExtraPressed;
  QString extraLabel;  // may be empty: then the dialog has two buttons
};
using PopupEvent = std::variant<ShowSingleButtonPopupEvent, ShowDoubleButtonPopupEvent,
                                ShowTripleButtonPopupEvent>;

// Every popup state is a new dialog, even when it repeats the previous one word for word, so a
// state equals only its own copies: each state made by the state machine gets a serial of its
// own, and states compare by it.
struct PopupStateIdentity {
  quint64 serial = 0;
  friend bool operator==(const PopupStateIdentity&, const PopupStateIdentity&) = default;
};

struct PopupInitial {
  friend bool operator==(const PopupInitial&, const PopupInitial&) = default;
};
struct ShowSingleButtonPopup {
  QString title;
  QString message;
  PopupCallback onPressed;
  PopupStateIdentity identity;
  friend bool operator==(const ShowSingleButtonPopup& a, const ShowSingleButtonPopup& b) {
    return a.identity == b.identity;
  }
};
struct ShowDoubleButtonPopup {
  QString title;
  QString message;
  PopupCallback onPressed;
  QString actionLabel;
  QString cancelLabel;
  PopupStateIdentity identity;
  friend bool operator==(const ShowDoubleButtonPopup& a, const ShowDoubleButtonPopup& b) {
    return a.identity == b.identity;
  }
};
struct ShowTripleButtonPopup {
  QString title;
  QString message;
  PopupCallback onPrimaryPressed;
  QString primaryLabel;
  PopupCallback onSecondaryPressed;
  QString secondaryLabel;
  PopupCallback onExtraPressed;
  QString extraLabel;
  PopupStateIdentity identity;
  friend bool operator==(const ShowTripleButtonPopup& a, const ShowTripleButtonPopup& b) {
    return a.identity == b.identity;
  }
};
using PopupState =
    std::variant<PopupInitial, ShowSingleButtonPopup, ShowDoubleButtonPopup, ShowTripleButtonPopup>;

// The application-wide state machine of dialogs with buttons. Each show event becomes the state
// of the same name with the event's fields; the root view opens one dialog per state.
class PopupBloc final : public framework::Bloc<PopupEvent, PopupState> {
 public:
  PopupBloc();

 protected:
  QCoro::Task<void> handle(PopupEvent event) override;

 private:
  void _showSingleButtonPopup(ShowSingleButtonPopupEvent event);
  void _showDoubleButtonPopup(ShowDoubleButtonPopupEvent event);
  void _showTripleButtonPopup(ShowTripleButtonPopupEvent event);
  PopupStateIdentity nextIdentity() { return PopupStateIdentity{++serial_}; }

  quint64 serial_ = 0;
};

}  // namespace rododez::shell
