#pragma once

#include <QString>

namespace rododez::shell {

// The bank's e-banking address that the identity-provider pages hand to the settings sheet as its
// help address. A build setting (RODODEZ_HELP_URL), so each bank build carries its own.
QString defaultHelpUrl();

// The package's build number as the platform reports it next to the version (a build setting,
// RODODEZ_BUILD_NUMBER).
QString packageBuildNumber();

}  // namespace rododez::shell
