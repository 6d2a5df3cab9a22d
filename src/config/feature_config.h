/*
 * Gathers the feature settings into one value that can be read from JSON, written back and
 * compared. Plain members hold what a record carries in any case, while `std::optional` members
 * keep "not given" apart from a given value. The nested records bring their own `fromJson` and
 * `toJson`, so the rules for a section sit in that section's type.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "config/config_error.h"
#include "config/feature_config/font_config.h"
#include "config/feature_config/language_urls.h"
#include "config/feature_config/localization.h"
#include "config/feature_config/pin_based_activation_config.h"
#include "config/feature_config/sentry_config.h"
#include "config/feature_config/server.h"
#include "config/feature_config/splash_screen_config.h"
#include "config/feature_config/token_login_config.h"
#include "config/feature_config/trl_config.h"
#include "config/feature_config/webview_config.h"

namespace rododez::config {

// "feature_config.json": storage folders, display name, transaction presentation, languages,
// servers, onboarding, links, splash screen, crash reporting and font.
struct FeatureConfig {
  static constexpr auto kFileName = "feature_config.json";

  std::optional<QString> localStorageDir;
  std::optional<QString> logsStorageDir;
  QString appDisplayName;
  QString tmsType;
  Localization localization;
  QList<Server> servers;
  std::optional<PinBasedActivationConfig> pinBasedActivationConfig;
  // Three states, not two: an empty optional and one holding false compare unequal, so a caller
  // must decide what absence means.
  std::optional<bool> handleTimeout;
  std::optional<bool> handleNoNetworkCase;
  std::optional<TrlConfig> trlConfig;
  std::optional<TokenLoginConfig> tokenLoginConfig;
  std::optional<ForgotPinUrl> forgotPinUrl;
  std::optional<SupportUrl> supportUrl;
  std::optional<TermsUrl> termsUrl;
  std::optional<ConditionUrl> conditionUrl;
  std::optional<PrivacyUrl> privacyUrl;
  // Same type as `trlHelpUrls` inside `trlConfig`, but a separate value: setting one leaves the
  // other unchanged.
  std::optional<TrelluHelpUrls> trelluHelpUrls;
  std::optional<QString> transactionUrl;
  std::optional<bool> setDeviceName;
  std::optional<WebviewConfig> webviewConfig;
  std::optional<SplashScreenConfig> splashScreenConfig;
  std::optional<SentryConfig> sentryConfig;
  std::optional<FontConfig> fontConfig;

  static std::expected<FeatureConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  // The record read at start-up; throws std::logic_error before ConfigsService::init has run.
  static const FeatureConfig& instance();

  // Compares member by member, so a new field joins in by itself, but its type needs an
  // `operator==` of its own.
  friend bool operator==(const FeatureConfig&, const FeatureConfig&) = default;
};

}  // namespace rododez::config
