#pragma once

#include <QString>

namespace rododez::onboarding {

enum class TRLDeviceType { creditCard, letter, device };

// One entry of the device-choice page, read from the PIN answer's HTML.
struct TRLDeviceModel {
  QString id;  // "debitCard", "letter" or the device's digits
  TRLDeviceType type = TRLDeviceType::device;
  QString title;
  QString description;  // may be empty
  QString imageUrl;

  friend bool operator==(const TRLDeviceModel&, const TRLDeviceModel&) = default;
};

}  // namespace rododez::onboarding
