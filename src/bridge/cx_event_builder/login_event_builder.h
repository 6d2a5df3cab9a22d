#pragma once

#include "core_login_objects.h"

#include <QString>
#include <QStringList>

namespace rododez::bridge {

class LoginEventBuilder {
 public:
  // The PIN login (id 27): the user (tenant id, user id) and the PIN, one text per character.
  static events::LoginEventT build(const QStringList& pin, const QString& tenantId,
                                   const QString& userId);
};

}  // namespace rododez::bridge
