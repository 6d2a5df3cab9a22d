/*
 * Converts the app-settings document between JSON and structs of optional fields. One table pairs
 * each platform key with its member, and reading and writing both walk it, so the two directions
 * cannot disagree about a key. AppUpdateModel handles the outer keys itself and hands the nested
 * `data` object to PlatformReleases.
 */
#include "idp/app_update/app_update_model.h"

#include "idp/headless_v2/models/json_read.h"

#include <array>

namespace rododez::idp {

namespace {

using Member = std::optional<QString> PlatformReleases::*;
struct JsonField {
  const char* name;
  Member member;
};

// A new member needs a row here, or it is neither read nor written. The 16 must match the rows:
// with one row too few the array still compiles, and its last entry holds a null member pointer
// that both loops would follow.
constexpr std::array<JsonField, 16> kFields{{
    {"windows_version", &PlatformReleases::windowsVersion},
    {"windows_link", &PlatformReleases::windowsLink},
    {"windows_build_number", &PlatformReleases::windowsBuildNumber},
    {"windows_update_by", &PlatformReleases::windowsUpdateBy},
    {"macos_version", &PlatformReleases::macosVersion},
    {"macos_link", &PlatformReleases::macosLink},
    {"macos_build_number", &PlatformReleases::macosBuildNumber},
    {"macos_update_by", &PlatformReleases::macosUpdateBy},
    {"ios_version", &PlatformReleases::iosVersion},
    {"ios_link", &PlatformReleases::iosLink},
    {"ios_build_number", &PlatformReleases::iosBuildNumber},
    {"ios_update_by", &PlatformReleases::iosUpdateBy},
    {"android_version", &PlatformReleases::androidVersion},
    {"android_link", &PlatformReleases::androidLink},
    {"android_build_number", &PlatformReleases::androidBuildNumber},
    {"android_update_by", &PlatformReleases::androidUpdateBy},
}};

}  // namespace

// Build numbers and dates stay texts here, "120" and not 120; the cubit parses the ones it needs.
PlatformReleases PlatformReleases::fromJson(const JsonObject& object) {
  PlatformReleases data;
  for (const JsonField& field : kFields)
    data.*field.member = json::optString(object, QString::fromLatin1(field.name));
  return data;
}

JsonObject PlatformReleases::toJson() const {
  JsonObject object;
  // An absent member is written as null, not skipped, so the object carries every key of the
  // table.
  for (const JsonField& field : kFields)
    object.set(QString::fromLatin1(field.name), json::orNull(this->*field.member));
  return object;
}

AppUpdateModel AppUpdateModel::fromJson(const JsonObject& object) {
  AppUpdateModel model;
  model.message = json::optString(object, QStringLiteral("message"));
  model.status = json::optString(object, QStringLiteral("status"));
  model.subSystem = json::optInt(object, QStringLiteral("subSystem"));
  // Without a `data` object the member stays empty, which is different from a PlatformReleases
  // whose values are all absent.
  if (const JsonObject* data = json::optObject(object, QStringLiteral("data")))
    model.data = PlatformReleases::fromJson(*data);
  return model;
}

JsonObject AppUpdateModel::toJson() const {
  JsonObject object{{QStringLiteral("message"), json::orNull(message)},
                    {QStringLiteral("status"), json::orNull(status)},
                    {QStringLiteral("subSystem"), json::orNull(subSystem)}};
  if (data) object.set(QStringLiteral("data"), data->toJson());
  return object;
}

}  // namespace rododez::idp
