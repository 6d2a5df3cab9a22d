#pragma once

#include <QString>

#include <optional>

namespace rododez::platform {

// The computer's name as the operating system reports it (the "flutnathel" channel's
// "getDeviceName"), or nothing when it reports none.
std::optional<QString> getDeviceName();

}  // namespace rododez::platform
