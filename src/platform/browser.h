#pragma once

#include <QUrl>

#include <functional>

namespace rododez::platform {

// Opens addresses with the desktop's default handler for their scheme (the web browser for web
// addresses). The opener is injectable so tests can see what would have been opened.
class Browser {
 public:
  // Answers whether the address was handed over.
  using Opener = std::function<bool(const QUrl& url)>;

  // Hands `url` to the current opener.
  static bool openUrl(const QUrl& url);

  // Installs an opener and returns the previous one; an empty opener restores the desktop's.
  static Opener setOpener(Opener opener);
};

}  // namespace rododez::platform
