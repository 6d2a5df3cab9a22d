#pragma once

#include "config/feature_config/font_config.h"

#include <QString>

#include <optional>

namespace rododez::shell {

// The application's text family. The design's family (Poppins) is not packaged for the platform,
// so the program uses Inter, a free (SIL Open Font License) geometric sans-serif of the same
// weights, from the system's font package.
class AppFont {
 public:
  static constexpr auto kFamily = "Inter";
  static constexpr auto kFontFolder = "/usr/share/fonts/opentype/inter";

  // Start-up loads the font on a worker thread while it does the rest: `prepare` (once, before the
  // application object exists) starts reading the platform's font configuration; once the
  // application object exists, `applicationReady` lets the worker load the bundled faces;
  // `install` then only waits for what is left. `waitForPreparation` before the application object
  // goes away (the worker touches the font database only after `applicationReady`).
  static void prepare();
  static void applicationReady();
  static void waitForPreparation();

  // Loads the regular, medium and semi-bold faces and makes the family the application's default
  // font. False (and the platform default kept) when the faces cannot be loaded.
  static bool install();

  // The theme's font as configured: with `enableLocalFont` true, the family named by `fontFamily`
  // when the system has it (the toolkit's default family when none is named); otherwise, and
  // when the named family is not installed, the bundled default above. False when the font in
  // force is not the one the configuration asks for.
  static bool install(const std::optional<config::FontConfig>& fontConfig);

  // The family the application's texts are drawn in.
  static QString currentFamily();
};

}  // namespace rododez::shell
