#pragma once

#include <QString>

namespace rododez::shell {

// The application's text family. The design's family (Poppins) is not packaged for the platform,
// so the program uses Inter, a free (SIL Open Font License) geometric sans-serif of the same
// weights, from the system's font package.
class AppFont {
 public:
  static constexpr auto kFamily = "Inter";
  static constexpr auto kFontFolder = "/usr/share/fonts/opentype/inter";

  // Loads the regular, medium and semi-bold faces and makes the family the application's default
  // font. False (and the platform default kept) when the faces cannot be loaded.
  static bool install();
};

}  // namespace rododez::shell
