#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace rododez::bridge {

// A PIN as the events carry it: one UTF-8 text per character, in entry order.
std::vector<std::string> pinTexts(const QStringList& pin);

// Overwrites secret texts before their memory is released, then empties them. Used for PINs and
// activation codes once they have been handed to the engine.
void wipe(std::string& text);
void wipe(std::optional<std::string>& text);
void wipe(std::optional<std::vector<std::string>>& texts);
void wipe(QString& text);
void wipe(QStringList& texts);

}  // namespace rododez::bridge
