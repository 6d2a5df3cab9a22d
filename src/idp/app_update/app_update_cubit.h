#pragma once

#include "framework/bloc/cubit.h"
#include "idp/app_update/app_update_service.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace rododez::idp {

enum class AppUpdateStatus { latestVersion, versionAvailable, versionExpired };

struct AppUpdateInitial {
  AppUpdateStatus status = AppUpdateStatus::latestVersion;
};
struct AppUpdateAvailable {
  AppUpdateStatus status = AppUpdateStatus::versionAvailable;
  AppUpdateModel model;
};
struct AppUpdateNotRequired {};
using AppUpdateState = std::variant<AppUpdateInitial, AppUpdateAvailable, AppUpdateNotRequired>;

// The update-by moment of the document: an ISO 8601 date (its local midnight) or date and time
// (local time without a zone). None when it does not parse.
std::optional<QDateTime> parseUpdateBy(const QString& text);

// Decides whether a newer Windows build exists and whether it is still optional. Every state it
// is given is published, also one equal to the last (a second check that finds the same offer
// shows it again).
class AppUpdateCubit final
    : public framework::Cubit<AppUpdateState, framework::Emission::everyState> {
 public:
  using Now = std::function<QDateTime()>;

  explicit AppUpdateCubit(std::shared_ptr<AppUpdateService> service, Now now = {});
  ~AppUpdateCubit() override;

  QCoro::Task<void> checkVersion(int buildNumber);
  void reset();

 private:
  std::shared_ptr<AppUpdateService> service_;
  Now now_;
};

}  // namespace rododez::idp
