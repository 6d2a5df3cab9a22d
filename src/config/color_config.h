#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>

#include "config/config_error.h"

namespace rododez::config {

// "colors_config.json": the palette. Each value is a colour text such as "0xFF144B3C" (alpha, red,
// green, blue), turned into a colour only where it is used. Every key is required.
struct ColorConfig {
  static constexpr auto kFileName = "colors_config.json";

  QString primaryColor;
  QString primaryLight;
  QString secondaryColor;
  QString backgroundColor;
  QString activeBtnColor;
  QString inactiveBtnColor;
  QString activeBtnTextColor;
  QString inactiveBtnTextColor;
  QString primaryTextColor;
  QString secondaryTextColor;
  QString errorTextColor;
  QString greenColor;
  QString redColor;
  QString deviceScreenBlackColor;
  QString activeForegroundBtnColor;
  QString inactiveForegroundBtnColor;
  QString pinBorderColor;
  QString activePrimaryBtnColor;
  QString inactivePrimaryBtnColor;
  QString activeTxtBtnColor;
  QString inactiveTxtBtnColor;
  QString grey40;
  QString updateNecessarybackground;
  QString updateNecessaryIcon;
  QString updateNecessaryText;

  static std::expected<ColorConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  // The record read at start-up; throws std::logic_error before ConfigsService::init has run.
  static const ColorConfig& instance();

  friend bool operator==(const ColorConfig&, const ColorConfig&) = default;
};

}  // namespace rododez::config
