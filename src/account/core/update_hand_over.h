#pragma once

#include "bridge/model/sdk_init_response_model.h"

#include <QWidget>

#include <functional>

namespace rododez::account {

// How the login and set-PIN screens hand an engine update status to the update prompt: the
// prompt's state machine takes this event and leaves the loading indicator to itself.
struct ShowUpdatePopEvent {
  bool updateNecessary = false;
  bridge::UserIdModel userIdModel;
  // Called when the prompt closes, with whether the update was necessary.
  std::function<void(bool)> onClose;
  bool fromActivation = false;
};

// The one place where the update prompt plugs into the account screens (a registry singleton of
// the "vokas" back end). It lives beside the screens' context, below the features: the prompt's
// feature fills it in, and the screens never depend on that feature. Until the prompt's module sets
// `showUpdatePop`, an update status hides the loading indicator and closes at once (the screens
// then clear their PIN and, for a necessary update, show the warning); until it sets
// `updateNecessaryWarning`, the warning is a plain text.
class UpdateHandOver {
 public:
  std::function<void(ShowUpdatePopEvent)> showUpdatePop;
  // Builds the warning shown on the login screen after a necessary update was closed.
  std::function<QWidget*()> updateNecessaryWarning;
};

}  // namespace rododez::account
