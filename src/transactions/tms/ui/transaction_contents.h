#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace rododez::transactions {

// Texts and icon of the bottom-sheet panels.
struct TransactionScreenContent {
  QString title;
  QString acceptLabel;
  QString declineLabel;
  QString secondsRemainingLabel;
  QString clockIcon;  // SVG markup
  QString closeLabel;
  // Shown in place of a display message that cannot be read.
  QString unreadableMessageTitle;
  QString unreadableMessageText;
  // Why Accept is withheld from a transaction too long to be shown whole, and the note on a display
  // message too long to be shown whole (its nonce beyond what a QR code holds, say).
  QString tooLongText;
  QString messageTooLongText;
};

// A result page: the optional title, the message, the icon (SVG markup) and the button.
struct TransactionStatusContent {
  std::optional<QString> title;
  QString status;
  QString icon;
  QString buttonText;
  std::function<void()> onButtonPressed;
};

// Texts of the dialog panel.
struct TransactionTokenPanelContent {
  QString successTitle;
  QString declinedTitle;
  QString timeoutTitle;
  QString connectionLostTitle;
  QString declineLabel;
  QString acceptLabel;
  QString successMessage;
  QString declinedMessage;
  QString timeoutMessage;
  QString connectionLostMessage;
  QString okLabel;
  QString secondsLabel;
  QString expiringInLabel;
  // Why Accept is withheld from a transaction too long to be shown whole.
  QString tooLongText;
};

}  // namespace rododez::transactions
