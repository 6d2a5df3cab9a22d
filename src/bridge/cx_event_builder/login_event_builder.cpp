/*
 * Fills a login event from Qt texts, converting the ids to UTF-8 strings and the PIN through
 * pinTexts(), so the event holds its own copies of the characters.
 */
#include "bridge/cx_event_builder/login_event_builder.h"

#include "bridge/cx_event_builder/pin_texts.h"

namespace rododez::bridge {

events::LoginEventT LoginEventBuilder::build(const QStringList& pin, const QString& tenantId,
                                             const QString& userId) {
  events::LoginEventT event;
  events::UserIdentifierT user;
  user.tenantId = tenantId.toStdString();
  user.userId = userId.toStdString();
  event.user = std::move(user);
  event.pin = pinTexts(pin);
  return event;
}

}  // namespace rododez::bridge
