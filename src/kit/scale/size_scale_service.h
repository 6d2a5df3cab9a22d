#pragma once

#include <functional>

class QWidget;

namespace rododez::platform {
class DesktopTextScale;
}

namespace rododez::kit {

// Every screen is drawn at one design size and stretched by one factor S derived from the window
// height; T is the text scale the platform reports. The kit multiplies its sizes by S.
class SizeScaleService {
 public:
  using TextScaleProvider = std::function<double()>;

  // S for a window `logicalHeight` logical pixels high: q = H / 1000, plus 0.25 when q >= 0.7,
  // else plus 0.3 (so 750 gives 1.0, 700 gives 0.95 and 699 gives 0.999).
  [[nodiscard]] static double sizeScaleFactorForHeight(double logicalHeight);
  // The footer bars' height: S x 74, stretched by T / 1.3 when T is above 1.5.
  [[nodiscard]] static double footerHeightFor(double sizeScale, double textScale);

  // S for the window `context` belongs to.
  [[nodiscard]] static double getSizeScaleFactor(const QWidget* context);
  [[nodiscard]] static double getFooterScaleFactor(const QWidget* context);
  // T as the platform reports it; 1.0 unless a provider was installed.
  [[nodiscard]] static double getTextScaleFactor();

  // Installs the source of T; an empty provider restores 1.0.
  static void setTextScaleFactorProvider(TextScaleProvider provider);
  // Takes T from the desktop's text size setting from now on (1.0 again once `source` is gone),
  // and has every control of every window re-read it whenever the setting changes.
  static void followTextScale(platform::DesktopTextScale* source);
};

}  // namespace rododez::kit
