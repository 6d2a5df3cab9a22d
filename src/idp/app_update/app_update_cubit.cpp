/*
 * Decides from the fetched app-settings document whether to offer an update. checkVersion awaits
 * the service, reads the Windows date and build number and publishes an offer that is open or
 * expired; a failed fetch or a current build goes through reset. Values that are missing or
 * unreadable leave the state untouched.
 */
#include "idp/app_update/app_update_cubit.h"

namespace rododez::idp {

std::optional<QDateTime> parseUpdateBy(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.size() == 10) {
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    return date.startOfDay();
  }
  QString isoText = trimmed;
  // "2030-05-01 12:30" becomes "2030-05-01T12:30" before it is parsed.
  if (isoText.size() > 10 && isoText.at(10) == QLatin1Char(' ')) isoText[10] = QLatin1Char('T');
  QDateTime moment = QDateTime::fromString(isoText, Qt::ISODateWithMs);
  if (!moment.isValid()) moment = QDateTime::fromString(isoText, Qt::ISODate);
  if (!moment.isValid()) return std::nullopt;
  return moment;
}

AppUpdateCubit::AppUpdateCubit(std::shared_ptr<AppUpdateService> service, Now now)
    : Cubit(AppUpdateInitial{}),
      service_(std::move(service)),
      now_(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })) {}

AppUpdateCubit::~AppUpdateCubit() = default;

void AppUpdateCubit::reset() { emitState(AppUpdateNotRequired{}); }

QCoro::Task<void> AppUpdateCubit::checkVersion(int buildNumber) {
  const platform::Liveness::Watch alive = watch();
  // The local copy keeps the service while the request runs, even if the cubit goes first; `alive`
  // is asked after the wait, before any member is touched.
  auto service = service_;
  auto task = service->getAppUpdateDetails();
  const std::optional<AppUpdateModel> model = co_await task;
  if (!alive.alive()) co_return;
  if (!model) {
    reset();
    co_return;
  }
  // Without the two values the check ends quietly: the login stays as it is.
  if (!model->data || !model->data->windowsUpdateBy || !model->data->windowsBuildNumber) co_return;
  const std::optional<QDateTime> updateBy = parseUpdateBy(*model->data->windowsUpdateBy);
  bool numeric = false;
  const qlonglong latest = model->data->windowsBuildNumber->trimmed().toLongLong(&numeric);
  if (!updateBy || !numeric) co_return;
  // With 120 announced, build 120 is current and 119 gets the offer.
  if (buildNumber >= latest) {
    reset();
    co_return;
  }
  // A moment equal to now already counts as expired.
  const AppUpdateStatus status =
      *updateBy > now_() ? AppUpdateStatus::versionAvailable : AppUpdateStatus::versionExpired;
  emitState(AppUpdateAvailable{status, *model});
}

}  // namespace rododez::idp
