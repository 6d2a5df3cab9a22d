#pragma once

#include "idp/app_update/app_update_model.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

#include "platform/clock.h"

namespace rododez::idp {

// Fetches the identity server's app-settings document: one HTTPS GET, no headers of its own.
// Anything but a 200 with a JSON object of the right kinds gives nothing, and so does a document
// above kMaxBytes or one that has not arrived within kDeadline.
class AppUpdateService {
 public:
  static constexpr auto kPath = "/auth/realms/halvorn/v4_realm/appsettings";
  // The document is a few hundred bytes of JSON.
  static constexpr qint64 kMaxBytes = qint64(1) << 20;
  static constexpr std::chrono::seconds kDeadline{60};

  // `baseUrl`: the identity server's base address; only https is fetched. `clock`: the clock of
  // the deadline; absent, the system clock.
  explicit AppUpdateService(QString baseUrl, const platform::Clock* clock = nullptr);
  virtual ~AppUpdateService();

  virtual QCoro::Task<std::optional<AppUpdateModel>> getAppUpdateDetails();

  [[nodiscard]] QString documentUrl() const { return baseUrl_ + QLatin1String(kPath); }

  // The identity server's base address of the build.
  static QString defaultBaseUrl();

 private:
  QString baseUrl_;
  const platform::Clock* clock_;
};

}  // namespace rododez::idp
