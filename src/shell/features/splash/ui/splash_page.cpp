/*
 * Shows the start screen and gets the engine started after a short delay. The constructor reads
 * the configured flags, builds the column and then either shows the failure of an earlier restart
 * or sets a timer that sends InitAppSdk. The failure panel is built along with everything else but
 * stays hidden until showStartFailure() gets a text; its buttons send a new start event or end the
 * program. Sizes marked x S are set again by the scaled widgets in applyScale().
 */
#include "shell/features/splash/ui/splash_page.h"

#include "config/color_config.h"
#include "config/feature_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/images/wla_svg_image.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_scaled.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace rododez::shell {
namespace {

const QString kSplashImagePath = QStringLiteral("assets/commons/splash_image.svg");
const QString kFooterImagePath = QStringLiteral("assets/commons/quorvan_lines.svg");
constexpr double kBottomSpace = 30;  // x S
constexpr int kLoaderGap = 40;       // not scaled
constexpr double kLoaderStroke = 10;
constexpr double kLoaderSize = 36;
constexpr double kFooterGap = 10;            // x S
constexpr double kFailureButtonWidth = 170;  // x S: "Erneut versuchen" whole

// A missing asset gives an empty string, so the page is still built and the empty optional is not
// dereferenced.
QString asset(const QString& path) {
  const auto svg = BundleExtension::getAssestFromBundle(path);
  return svg ? *svg : QString();
}

// An absent flag counts as false, so an element is shown only when the configuration asks for it.
bool flag(const std::optional<bool>& value) { return value.value_or(false); }

// The page's column, with its scaled free space at the bottom.
class SplashColumn : public kit::WlaScaled<QWidget> {
 public:
  using kit::WlaScaled<QWidget>::WlaScaled;

 protected:
  // The layout is added only after the column widget has been made, so a call before that finds
  // none and has nothing to set.
  void applyScale() override {
    if (layout() != nullptr) layout()->setContentsMargins(0, 0, 0, scaledInt(kBottomSpace));
  }
};

class FooterRow : public kit::WlaScaled<QWidget> {
 public:
  FooterRow() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new kit::WlaSvgImage({.svg = asset(kFooterImagePath)}), 0, Qt::AlignVCenter);
    // The gap is a widget rather than layout spacing, so applyScale() can change its width alone.
    gap_ = new QWidget;
    row->addWidget(gap_);
    row->addWidget(new kit::WlaSecondaryText(
                       {.text = l10n::S::current().splashScreen_allRightsReservedToQuorvan(),
                        .color = themeColor(&config::ColorConfig::primaryColor),
                        .size = 13,
                        .alignment = Qt::AlignHCenter}),
                   1);
  }

 protected:
  void applyScale() override { gap_->setFixedWidth(scaledInt(kFooterGap)); }

 private:
  QWidget* gap_;
};

}  // namespace

// Returns a copy of the setting. It is also the default of Params::splashScreenConfig, so it is
// read each time Params are made without that field.
std::optional<config::SplashScreenConfig> configuredSplashScreenConfig() {
  return config::FeatureConfig::instance().splashScreenConfig;
}

// The event function is copied here rather than moved because both the timer below and the Retry
// button need it.
SplashPage::SplashPage(Params params, QWidget* parent)
    : QWidget(parent),
      showAppLogo_(params.splashScreenConfig && flag(params.splashScreenConfig->showAppLogo)),
      showLoader_(params.splashScreenConfig && flag(params.splashScreenConfig->showLoader)),
      showFooterText_(params.splashScreenConfig && flag(params.splashScreenConfig->showFooterText)),
      addAppInitEvent_(params.addAppInitEvent),
      quit_(std::move(params.quit)),
      retryRestarts_(!params.failedRestart.isEmpty()),
      clock_(params.clock) {
  // Without this a child widget does not paint its palette's window colour, and the background set
  // below would not appear.
  setAutoFillBackground(true);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, themeColor(&config::ColorConfig::backgroundColor));
  setPalette(colors);

  // Must come before showStartFailure(), which uses the panel and its text without a null check.
  buildColumn();

  if (retryRestarts_) {
    // The engine ran before: nothing is started until the user asks for it.
    showStartFailure(params.failedRestart);
    return;
  }
  // Not cancelled when the page goes away first: the engine is started all the same.
  const platform::Clock& clock =
      params.clock != nullptr ? *params.clock : platform::Clock::system();
  // The lambda owns the function and captures nothing of the page, so it can run after the page is
  // gone.
  clock.runAfter(kInitDelay, [send = std::move(params.addAppInitEvent)] {
    if (send) send(InitAppSdk{});
  });
}

// Logo, loader, the start-failure panel and the footer, each as the configuration asks.
void SplashPage::buildColumn() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* page = new SplashColumn;
  outer->addWidget(page);
  auto* column = new QVBoxLayout(page);
  column->setSpacing(0);
  // With logo and footer both shown, their two equal stretches centre the logo and loader in the
  // height above the footer. With neither, one stretch above and one below centre what is left.
  const bool flexible = showAppLogo_ || showFooterText_;
  // Without flexible spaces the column's children sit in its vertical centre.
  if (!flexible) column->addStretch(1);
  if (showAppLogo_) {
    column->addStretch(1);
    column->addWidget(new SplashImage, 0, Qt::AlignHCenter);
  }
  if (showLoader_) {
    // This space stays when the loader is hidden. A failure panel that replaces the loader thus
    // starts 40 below the logo, and its own top margin puts the text another 40 down.
    column->addSpacing(kLoaderGap);
    const QColor primary = themeColor(&config::ColorConfig::primaryColor);
    loader_ = new kit::CircularSpinner({.color = themeColor(&config::ColorConfig::primaryLight),
                                        .trackColor = primary,
                                        .strokeWidth = kLoaderStroke,
                                        .boxSize = kLoaderSize,
                                        .scaled = false});
    column->addWidget(loader_, 0, Qt::AlignHCenter);
  }
  // Built whatever the flags say, so a failure can be shown even on a page configured to be empty.
  failurePanel_ = buildStartFailurePanel(column);
  if (showFooterText_) {
    column->addStretch(1);
    column->addWidget(new SplashFooterText);
  }
  if (!flexible) column->addStretch(1);
}

QWidget* SplashPage::buildStartFailurePanel(QVBoxLayout* column) {
  const l10n::S& s = l10n::S::current();
  const QColor primary = themeColor(&config::ColorConfig::primaryColor);
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(24, kLoaderGap, 24, 0);
  layout->setSpacing(12);
  layout->addWidget(new kit::WlaPrimaryText({.text = s.loginError_errorAppUninitialized(),
                                             .color = primary,
                                             .size = 14,
                                             .alignment = Qt::AlignHCenter,
                                             .weight = 600}));
  // Starts empty; showStartFailure() fills it each time.
  failureText_ = new kit::WlaPrimaryText(
      {.text = QString(), .color = primary, .size = 12, .alignment = Qt::AlignHCenter});
  failureText_->setObjectName(QStringLiteral("startFailureText"));
  layout->addWidget(failureText_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  // Two buttons of one kind and size: neither way out is pressed on the customer's behalf.
  const auto button = [this, primary](const QString& label, std::function<void()> onTap) {
    return new kit::WlaPrimaryButton({.label = label,
                                      .backgroundColor = primary,
                                      .labelColor = Qt::white,
                                      .width = kFailureButtonWidth,
                                      .onTap = std::move(onTap),
                                      .clock = clock_});
  };
  // The panel is cleared and the loader brought back before the event goes out. In the other
  // order, a failure reported during the send would be wiped at once.
  auto* retry = button(s.splashScreen_retry(), [this] {
    showStartFailure(QString());
    if (!addAppInitEvent_) return;
    // Fixed when the page is made: a page opened for a failed restart sends RestartAppSdk on every
    // retry, and a first start sends InitAppSdk.
    if (retryRestarts_) {
      addAppInitEvent_(RestartAppSdk{});
    } else {
      addAppInitEvent_(InitAppSdk{});
    }
  });
  retry->setObjectName(QStringLiteral("startFailureRetry"));
  auto* close = button(s.nonce_screen_close_button(), [this] {
    if (quit_) {
      quit_();
    } else {
      // Ends the event loop with a non-zero code, so the caller of the program can tell this from
      // a normal exit.
      QCoreApplication::exit(1);
    }
  });
  close->setObjectName(QStringLiteral("startFailureClose"));
  buttons->addStretch(1);
  buttons->addWidget(retry);
  buttons->addWidget(close);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // An explicitly hidden child stays hidden when its parent is shown, so the panel does not appear
  // along with the page.
  panel->hide();
  // Right below the loader's place, so the logo and the footer keep theirs.
  column->addWidget(panel);
  return panel;
}

// The one text decides both parts: a non-empty one shows the panel and hides the loader, an empty
// one does the reverse. The loader is null when the configuration leaves it out.
void SplashPage::showStartFailure(const QString& failure) {
  failureText_->setText(failure);
  failurePanel_->setVisible(!failure.isEmpty());
  if (loader_ != nullptr) loader_->setVisible(failure.isEmpty());
}

SplashImage::SplashImage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new kit::WlaSvgImage({.svg = asset(kSplashImagePath),
                                          .tint = themeColor(&config::ColorConfig::primaryColor),
                                          .height = 100,
                                          .width = 120}));
}

SplashFooterText::SplashFooterText(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The row is made without a parent; adding it to the layout makes this widget its parent and
  // owner.
  layout->addWidget(new FooterRow, 0, Qt::AlignHCenter);
}

}  // namespace rododez::shell
