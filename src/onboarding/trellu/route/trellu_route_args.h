#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "onboarding/trellu/models/strings_model.h"
#include "shell/route/routes.h"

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

// The onboarding route with the flow's arguments. The route takes other records too (the
// activation screen hands its own record over by the route's name when no onboarding flow is
// wired); its page is built only from these.
struct TrelluRoute : framework::PageRouteInfo {
  using Args = TrelluRouteArgs;
  static constexpr const char* kName = shell::kTrelluRouteName;
  explicit TrelluRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

}  // namespace rododez::onboarding
