#pragma once

#include <QString>

namespace rododez::idp {

// Texts of the form flow's network failure popup.
struct NetworkPopup {
  QString title;
  QString message;
  QString retryText;

  friend bool operator==(const NetworkPopup&, const NetworkPopup&) = default;
};

// Texts the host hands to the form flow for its popups.
struct FormTextConfigModel {
  NetworkPopup networkPopup;
  QString okText;
  QString cancelText;
  QString deviceUnlinkedMessage;

  // Filled from the message tables in the current language.
  static FormTextConfigModel fromMessages();

  friend bool operator==(const FormTextConfigModel&, const FormTextConfigModel&) = default;
};

}  // namespace rododez::idp
