#pragma once

#include <QJsonObject>

namespace rododez::testing {

// Sends one command to the stand-in engine loaded in this process and returns its answer.
QJsonObject standinControl(const QJsonObject& command);

}  // namespace rododez::testing
