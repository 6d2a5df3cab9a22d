#pragma once

#include <QJsonObject>

#include <functional>

namespace rododez::testing {

// Sends one command to the stand-in engine loaded in this process and returns its answer.
QJsonObject standinControl(const QJsonObject& command);

// Sends every later command through `route` instead: a program that drives the stand-in engine of
// another process (over its control socket) uses the same fakes.
void routeStandinControl(std::function<QJsonObject(const QJsonObject&)> route);

}  // namespace rododez::testing
