/*
 * Derives the kit's stretch factors from the height of a widget's window and a text scale read
 * through one process-wide provider. Nothing is cached here, so each call sees the current window
 * and provider.
 */
#include "kit/scale/size_scale_service.h"

#include "kit/scale/size_scale_wrapper.h"
#include "platform/desktop_text_scale.h"

#include <QPointer>
#include <QWidget>
#include <utility>

namespace rododez::kit {
namespace {

SizeScaleService::TextScaleProvider& textScaleProvider() {
  static SizeScaleService::TextScaleProvider provider;
  return provider;
}

}  // namespace

double SizeScaleService::sizeScaleFactorForHeight(double logicalHeight) {
  const double q = logicalHeight / 1000.0;
  return q >= 0.7 ? q + 0.25 : q + 0.3;
}

double SizeScaleService::footerHeightFor(double sizeScale, double textScale) {
  // The stretch sets in with a jump: at S = 1, T = 1.5 gives 74, while T = 2 gives 74 x 2 / 1.3,
  // about 113.8.
  const double stretch = textScale > 1.5 ? textScale / 1.3 : 1.0;
  return sizeScale * 74.0 * stretch;
}

double SizeScaleService::getSizeScaleFactor(const QWidget* context) {
  const QWidget* window = context != nullptr ? context->window() : nullptr;
  // Without a widget the height counts as 0, so S becomes 0.3.
  const int height = window != nullptr ? window->height() : 0;
  return sizeScaleFactorForHeight(static_cast<double>(height));
}

double SizeScaleService::getFooterScaleFactor(const QWidget* context) {
  return footerHeightFor(getSizeScaleFactor(context), getTextScaleFactor());
}

double SizeScaleService::getTextScaleFactor() {
  const auto& provider = textScaleProvider();
  return provider ? provider() : 1.0;
}

void SizeScaleService::setTextScaleFactorProvider(TextScaleProvider provider) {
  textScaleProvider() = std::move(provider);
}

void SizeScaleService::followTextScale(platform::DesktopTextScale* source) {
  // The provider can outlive the source, so it holds a QPointer, which turns null when the source
  // is destroyed.
  QPointer<platform::DesktopTextScale> watched(source);
  setTextScaleFactorProvider([watched] { return watched ? watched->factor() : 1.0; });
  if (source != nullptr) {
    QObject::connect(source, &platform::DesktopTextScale::changed, source,
                     [] { SizeScaleWrapper::rescaleAllWindows(); });
  }
  SizeScaleWrapper::rescaleAllWindows();
}

}  // namespace rododez::kit
