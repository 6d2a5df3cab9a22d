#pragma once

#include <QString>
#include <optional>

#include "account/features/update/state_management/update_event.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"

namespace rododez::account {

// The prompt in progress. Every field is absent at first; each prompt replaces the state.
struct UpdateState {
  std::optional<QString> downloadUrl;
  shell::ProgressSource progress;  // the download percentage
  std::optional<bool> updateNecessary;
  std::optional<bridge::UserIdModel> userIdModel;
  UpdateCloseCallback onClose;

  // The next state from the given values as they are, except that an absent `downloadUrl` keeps
  // the current one; the user is stored as a fresh copy.
  [[nodiscard]] UpdateState coppyWith(UpdateCloseCallback newOnClose,
                                      std::optional<bridge::UserIdModel> newUser,
                                      shell::ProgressSource newProgress,
                                      std::optional<bool> newUpdateNecessary,
                                      std::optional<QString> newDownloadUrl) const {
    UpdateState next;
    next.onClose = std::move(newOnClose);
    if (newUser) next.userIdModel = bridge::UserIdModel{newUser->userId, newUser->tenantId};
    next.progress = std::move(newProgress);
    next.updateNecessary = newUpdateNecessary;
    next.downloadUrl = newDownloadUrl ? std::move(newDownloadUrl) : downloadUrl;
    return next;
  }

  // Each prompt's state is new, even when it repeats the last one.
  friend bool operator==(const UpdateState&, const UpdateState&) { return false; }
};

}  // namespace rododez::account
