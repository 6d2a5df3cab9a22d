#pragma once
// The identity server's app-settings document.

#include "idp/headless_v2/models/ordered_json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace rododez::idp {

// Four values for each of four platforms, all texts; the application reads the Windows build
// number and update-by date only.
struct PlatformReleases {
  std::optional<QString> windowsVersion;
  std::optional<QString> windowsLink;
  std::optional<QString> windowsBuildNumber;
  std::optional<QString> windowsUpdateBy;
  std::optional<QString> macosVersion;
  std::optional<QString> macosLink;
  std::optional<QString> macosBuildNumber;
  std::optional<QString> macosUpdateBy;
  std::optional<QString> iosVersion;
  std::optional<QString> iosLink;
  std::optional<QString> iosBuildNumber;
  std::optional<QString> iosUpdateBy;
  std::optional<QString> androidVersion;
  std::optional<QString> androidLink;
  std::optional<QString> androidBuildNumber;
  std::optional<QString> androidUpdateBy;

  // Every key optional; a present value of another kind raises FormReadError.
  static PlatformReleases fromJson(const JsonObject& object);
  [[nodiscard]] JsonObject toJson() const;

  friend bool operator==(const PlatformReleases&, const PlatformReleases&) = default;
};

struct AppUpdateModel {
  std::optional<QString> message;
  std::optional<QString> status;
  std::optional<std::int64_t> subSystem;
  std::optional<PlatformReleases> data;

  static AppUpdateModel fromJson(const JsonObject& object);
  // Every field under its key, absent ones as null; a missing `data` is left out.
  [[nodiscard]] JsonObject toJson() const;

  friend bool operator==(const AppUpdateModel&, const AppUpdateModel&) = default;
};

}  // namespace rododez::idp
