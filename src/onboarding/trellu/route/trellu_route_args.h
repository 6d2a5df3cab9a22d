#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "onboarding/trellu/models/strings_model.h"

namespace rododez::onboarding {

class TrelluBloc;

// The arguments of the onboarding route.
struct TrelluRouteArgs {
  std::optional<QString> key;        // not used
  std::shared_ptr<TrelluBloc> bloc;  // started by the activation screen, which also closes it
  ImagesModel images;
  StringsModel strings;
  // Called with the activation code and the user name.
  std::function<void(const QString&, const QString&)> onReceivedActivationCode;
  QString loadingPopupText;
  QString secondaryLoadingPopupText;
  QStringList userList;  // ids of the users already enrolled

  // "TrelluRouteArgs{key: null, bloc: ..., ...}".
  [[nodiscard]] QString toString() const;
};

}  // namespace rododez::onboarding
