#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rododez::platform {

// The cookies one server (one origin) has set: one value per name, in the order first seen; a
// cookie set again takes its new value in its place. The jar is bounded as a browser's is: at most
// kMaxCookies cookies of at most kMaxCookieSize characters each (name and value together). What a
// server sets beyond that is dropped, so an answer that sets cookies by the ten thousand costs one
// look-up each, without a copy, and leaves a jar, and a cookie header, of bounded size.
class CookieJar {
 public:
  static constexpr std::size_t kMaxCookies = 180;
  static constexpr qsizetype kMaxCookieSize = 4096;

  // Keeps `value` under `name`; false when the cookie was dropped (too large, or a new name while
  // the jar is full).
  bool set(QStringView name, QStringView value);
  void clear();
  [[nodiscard]] std::size_t size() const { return cookies_.size(); }
  [[nodiscard]] bool isEmpty() const { return cookies_.empty(); }
  // Name and value of each cookie, in the order first seen.
  [[nodiscard]] const std::vector<std::pair<QString, QString>>& cookies() const { return cookies_; }

 private:
  // Looks names up by view, so that a name is copied only when it is kept.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(QStringView name) const noexcept { return qHash(name); }
  };

  std::vector<std::pair<QString, QString>> cookies_;
  // The place of each name in `cookies_`.
  std::unordered_map<QString, std::size_t, NameHash, std::equal_to<>> places_;
};

}  // namespace rododez::platform
