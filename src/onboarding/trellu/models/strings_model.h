#pragma once

#include <QString>

namespace rododez::onboarding {

// The fixed texts of the onboarding popups and the card page, in the language current when the
// state machine was made.
struct StringsModel {
  QString noInternetMessage;
  QString cardEmptyMessage;
  QString cardNotValidMessage;
  QString usernameEmptyMessage;
  QString dataEmptyMessage;
  QString userAlreadyRegisteredMessage;
  QString activationFailedTitle;

  // From the current message tables.
  static StringsModel fromMessages();

  friend bool operator==(const StringsModel&, const StringsModel&) = default;
};

// The SVG documents of the onboarding pages' images, each a whole document as text.
struct ImagesModel {
  QString backButtonImage;
  QString checkboxFilledImage;
  QString checkboxImage;
  QString visaImage;
  QString maestroImage;
  QString cardImage;
  QString letterImage;
  QString deviceImage;
  QString successImage;
  QString alertImage;

  // The ten documents from the asset archive (an image that cannot be read stays empty).
  static ImagesModel fromBundle();

  friend bool operator==(const ImagesModel&, const ImagesModel&) = default;
};

}  // namespace rododez::onboarding
