/*
 * Reads the palette from a JSON object into plain texts, writes it back and hands out the one
 * process-wide copy. Reading stops looking at keys after the first failure, and finish() then
 * returns that error in place of the record, so no half-filled palette gets out. Adding a colour
 * takes a field in the struct, a line in fromJson and an entry in toJson; nothing ties the three
 * together.
 */
#include "config/color_config.h"

#include "config/config_instances.h"
#include "config/config_reader.h"

namespace rododez::config {

std::expected<ColorConfig, ConfigError> ColorConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  ColorConfig record;
  // Only the JSON kind is checked, so any text is accepted here, even an empty one, while a number
  // such as 4278190080 fails with "expected a text, found a number".
  record.primaryColor = reader.requiredText("primaryColor");
  record.primaryLight = reader.requiredText("primaryLight");
  record.secondaryColor = reader.requiredText("secondaryColor");
  record.backgroundColor = reader.requiredText("backgroundColor");
  record.activeBtnColor = reader.requiredText("activeBtnColor");
  record.inactiveBtnColor = reader.requiredText("inactiveBtnColor");
  record.activeBtnTextColor = reader.requiredText("activeBtnTextColor");
  record.inactiveBtnTextColor = reader.requiredText("inactiveBtnTextColor");
  record.primaryTextColor = reader.requiredText("primaryTextColor");
  record.secondaryTextColor = reader.requiredText("secondaryTextColor");
  record.errorTextColor = reader.requiredText("errorTextColor");
  record.greenColor = reader.requiredText("greenColor");
  record.redColor = reader.requiredText("redColor");
  record.deviceScreenBlackColor = reader.requiredText("deviceScreenBlackColor");
  record.activeForegroundBtnColor = reader.requiredText("activeForegroundBtnColor");
  record.inactiveForegroundBtnColor = reader.requiredText("inactiveForegroundBtnColor");
  record.pinBorderColor = reader.requiredText("pinBorderColor");
  record.activePrimaryBtnColor = reader.requiredText("activePrimaryBtnColor");
  record.inactivePrimaryBtnColor = reader.requiredText("inactivePrimaryBtnColor");
  record.activeTxtBtnColor = reader.requiredText("activeTxtBtnColor");
  record.inactiveTxtBtnColor = reader.requiredText("inactiveTxtBtnColor");
  record.grey40 = reader.requiredText("grey40");
  // Keys are matched with their case, so the lower-case b in this one has to be the same in the
  // file, here and in toJson.
  record.updateNecessarybackground = reader.requiredText("updateNecessarybackground");
  record.updateNecessaryIcon = reader.requiredText("updateNecessaryIcon");
  record.updateNecessaryText = reader.requiredText("updateNecessaryText");
  return reader.finish(std::move(record));
}

// Each key must be spelled as in fromJson: a key that differs would be missing when the result is
// read again, and since no colour is optional the read would fail.
QJsonObject ColorConfig::toJson() const {
  return {{"primaryColor", primaryColor},
          {"primaryLight", primaryLight},
          {"secondaryColor", secondaryColor},
          {"backgroundColor", backgroundColor},
          {"activeBtnColor", activeBtnColor},
          {"inactiveBtnColor", inactiveBtnColor},
          {"activeBtnTextColor", activeBtnTextColor},
          {"inactiveBtnTextColor", inactiveBtnTextColor},
          {"primaryTextColor", primaryTextColor},
          {"secondaryTextColor", secondaryTextColor},
          {"errorTextColor", errorTextColor},
          {"greenColor", greenColor},
          {"redColor", redColor},
          {"deviceScreenBlackColor", deviceScreenBlackColor},
          {"activeForegroundBtnColor", activeForegroundBtnColor},
          {"inactiveForegroundBtnColor", inactiveForegroundBtnColor},
          {"pinBorderColor", pinBorderColor},
          {"activePrimaryBtnColor", activePrimaryBtnColor},
          {"inactivePrimaryBtnColor", inactivePrimaryBtnColor},
          {"activeTxtBtnColor", activeTxtBtnColor},
          {"inactiveTxtBtnColor", inactiveTxtBtnColor},
          {"grey40", grey40},
          {"updateNecessarybackground", updateNecessarybackground},
          {"updateNecessaryIcon", updateNecessaryIcon},
          {"updateNecessaryText", updateNecessaryText}};
}

// The holder's set() refuses a second record, so the returned reference keeps its contents until
// the holder is reset.
const ColorConfig& ColorConfig::instance() { return internal::colorConfigInstance().get(); }

}  // namespace rododez::config
