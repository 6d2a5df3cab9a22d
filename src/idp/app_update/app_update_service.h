#pragma once

#include "idp/app_update/app_update_model.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace rododez::idp {

// Fetches the identity server's app-settings document: one HTTPS GET, no headers of its own.
// Anything but a 200 with a JSON object of the right kinds gives nothing.
class AppUpdateService {
 public:
  static constexpr auto kPath = "/auth/realms/halvorn/v4_realm/appsettings";

  // `baseUrl`: the identity server's base address; only https is fetched.
  explicit AppUpdateService(QString baseUrl);
  virtual ~AppUpdateService();

  virtual QCoro::Task<std::optional<AppUpdateModel>> getAppUpdateDetails();

  [[nodiscard]] QString documentUrl() const { return baseUrl_ + QLatin1String(kPath); }

  // The identity server's base address of the build.
  static QString defaultBaseUrl();

 private:
  QString baseUrl_;
};

}  // namespace rododez::idp
