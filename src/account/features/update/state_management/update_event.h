#pragma once

#include <QtGlobal>
#include <functional>
#include <variant>

#include "account/core/update_hand_over.h"

namespace rododez::account {

// Called when a necessary update ends without being installed; the flag says whether the
// sender is to show the update-necessary warning.
using UpdateCloseCallback = std::function<void(bool showUpdateNecessaryWarning)>;

// `ShowUpdatePopEvent` (account/core/update_hand_over.h) is how the login and set-PIN state
// machines hand an engine update status over: `updateNecessary` is true exactly for the status
// "update necessary"; `userIdModel` is the user who just logged in or was activated; `onClose` runs
// at most once, only when a necessary update ends uninstalled, and the engine restarts right after
// it; `fromActivation` leads the way to the dashboard through the activation-success page. The
// sender leaves its loading indicator open.

// A runtime error the engine reported.
struct ShowRunTimeErrorPopEvent {
  qint64 errorCode = 0;
};

using UpdateBlocEvent = std::variant<ShowUpdatePopEvent, ShowRunTimeErrorPopEvent>;

}  // namespace rododez::account
