#include "idp/app_update/app_update_model.h"

#include "idp/headless_v2/models/json_read.h"

#include <array>

namespace rododez::idp {

using namespace json;

namespace {

using Member = std::optional<QString> Data::*;
struct Key {
  const char* name;
  Member member;
};

constexpr std::array<Key, 16> kKeys{{
    {"windows_version", &Data::windowsVersion},
    {"windows_link", &Data::windowsLink},
    {"windows_build_number", &Data::windowsBuildNumber},
    {"windows_update_by", &Data::windowsUpdateBy},
    {"macos_version", &Data::macosVersion},
    {"macos_link", &Data::macosLink},
    {"macos_build_number", &Data::macosBuildNumber},
    {"macos_update_by", &Data::macosUpdateBy},
    {"ios_version", &Data::iosVersion},
    {"ios_link", &Data::iosLink},
    {"ios_build_number", &Data::iosBuildNumber},
    {"ios_update_by", &Data::iosUpdateBy},
    {"android_version", &Data::androidVersion},
    {"android_link", &Data::androidLink},
    {"android_build_number", &Data::androidBuildNumber},
    {"android_update_by", &Data::androidUpdateBy},
}};

}  // namespace

Data Data::fromJson(const JsonObject& object) {
  Data data;
  for (const Key& key : kKeys) data.*key.member = optString(object, QString::fromLatin1(key.name));
  return data;
}

JsonObject Data::toJson() const {
  JsonObject object;
  for (const Key& key : kKeys) object.set(QString::fromLatin1(key.name), orNull(this->*key.member));
  return object;
}

AppUpdateModel AppUpdateModel::fromJson(const JsonObject& object) {
  AppUpdateModel model;
  model.message = optString(object, QStringLiteral("message"));
  model.status = optString(object, QStringLiteral("status"));
  model.subSystem = optInt(object, QStringLiteral("subSystem"));
  if (const JsonObject* data = optObject(object, QStringLiteral("data")))
    model.data = Data::fromJson(*data);
  return model;
}

JsonObject AppUpdateModel::toJson() const {
  JsonObject object{{QStringLiteral("message"), orNull(message)},
                    {QStringLiteral("status"), orNull(status)},
                    {QStringLiteral("subSystem"), orNull(subSystem)}};
  if (data) object.set(QStringLiteral("data"), data->toJson());
  return object;
}

}  // namespace rododez::idp
