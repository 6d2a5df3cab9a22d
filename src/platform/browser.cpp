/*
 * Hands each address to one process-wide opener that can be swapped, or to the desktop while none
 * is set.
 */
#include "platform/browser.h"

#include <QDesktopServices>

#include <utility>

namespace rododez::platform {
namespace {

Browser::Opener& installedOpener() {
  static Browser::Opener opener;
  return opener;
}

}  // namespace

bool Browser::openUrl(const QUrl& url) {
  // An empty std::function tests false.
  if (const Browser::Opener& opener = installedOpener()) return opener(url);
  return QDesktopServices::openUrl(url);
}

Browser::Opener Browser::setOpener(Opener opener) {
  return std::exchange(installedOpener(), std::move(opener));
}

}  // namespace rododez::platform
