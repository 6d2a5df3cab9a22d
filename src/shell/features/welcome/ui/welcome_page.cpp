/*
 * Builds the welcome page as a column: the logo band on top, then a body whose margins grow with
 * S, holding the heading, the paragraph and the button. The paragraph is one rich-text document
 * that measuring, hit testing, link placing and painting share, so each of them sets the text
 * width before it reads the layout. A mouse click and the keyboard targets laid over the links
 * both end in `openLink`, which picks the link by its anchor name. The button leaves the page
 * through the router.
 */
#include "shell/features/welcome/ui/welcome_page.h"

#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/images/wla_svg_image.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_font.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/app_links_services.h"
#include "shell/route/app_router.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <limits>

namespace rododez::shell {
namespace {

const QString kLogoPath = QStringLiteral("assets/commons/splash_image.svg");
// The two anchor names serve as the link's href, as the object name of its keyboard target and as
// the key `openLink` compares, so all three uses must keep the same text.
const QString kPrivacyAnchor = QStringLiteral("privacy");
const QString kTermsAnchor = QStringLiteral("terms");
constexpr double kMargin = 20;     // x S
constexpr double kHeaderGap = 20;  // x S
constexpr double kButtonGap = 60;  // x S
constexpr double kParagraphSize = 13;
// Room beside the paragraph's text (taken from the column's margin, so nothing moves) for the
// focus ring of a link that starts or ends a line.
constexpr int kRingRoom = 4;

class Gap : public kit::WlaScaled<QWidget> {
 public:
  explicit Gap(double height) : height_(height) {}

 protected:
  void applyScale() override { setFixedHeight(scaledInt(height_)); }

 private:
  double height_;
};

class WelcomeBody : public kit::WlaScaled<QWidget> {
 public:
  using kit::WlaScaled<QWidget>::WlaScaled;

 protected:
  // The sides give up `kRingRoom`, which the heading, paragraph and button add back inside
  // themselves. At S = 1 the side margin is 20 - 4 = 16 and text still starts at 20; at a very
  // small S the difference is held at 0.
  void applyScale() override {
    const int margin = scaledInt(kMargin);
    const int side = qMax(0, margin - kRingRoom);
    if (layout() != nullptr) layout()->setContentsMargins(side, margin, side, margin);
  }
};

// The text goes in with the last `arg`, so a "%1" inside a translated message is not taken for a
// placeholder. Escaping keeps "<" or "&" in a message from being read as markup.
QString span(const QString& text, const QColor& color, int weight) {
  return QStringLiteral("<span style=\"color:%1; font-weight:%2;\">%3</span>")
      .arg(color.name(QColor::HexRgb))
      .arg(weight)
      .arg(text.toHtmlEscaped());
}

// The three-text form of `arg` fills all places in one pass, so a percent sign in the message
// stays as it is here too.
QString link(const QString& anchor, const QString& text, const QColor& color) {
  return QStringLiteral(
             "<a href=\"%1\" style=\"color:%2; font-weight:600; text-decoration:none;\">%3</a>")
      .arg(anchor, color.name(QColor::HexRgb), text.toHtmlEscaped());
}

}  // namespace

WelcomePage::WelcomePage(Params params, QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, themeColor(&config::ColorConfig::backgroundColor));
  setPalette(colors);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(new WelcomeImage);
  auto* body = new WelcomeBody;
  auto* column = new QVBoxLayout(body);
  column->setSpacing(0);
  column->addWidget(new WelcomeHeader);
  column->addWidget(new Gap(kHeaderGap));
  column->addWidget(new WelcomeDescription(std::move(params.localeServices)));
  column->addWidget(new Gap(kButtonGap));
  column->addWidget(new WelcomeGetStartedButton(params.router, params.clock));
  page->addWidget(body);
  // Takes the spare height, so the content stays at the top of a tall window.
  page->addStretch(1);
}

WelcomeImage::WelcomeImage(QWidget* parent) : kit::WlaScaled<QWidget>(parent) {
  setAutoFillBackground(true);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, themeColor(&config::ColorConfig::primaryLight));
  setPalette(colors);
  // The layout may stretch the band sideways, while its height comes only from `setFixedHeight`.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const auto svg = BundleExtension::getAssestFromBundle(kLogoPath);
  layout->addWidget(new kit::WlaSvgImage({.svg = svg ? *svg : QString(),
                                          .tint = themeColor(&config::ColorConfig::primaryColor),
                                          .height = 100,
                                          .width = 120}),
                    0, Qt::AlignCenter);
}

QSize WelcomeImage::sizeHint() const {
  // The width of 0 leaves the width to the expanding policy. A window 820 high gives a band of 820
  // / 2.05 = 400.
  return {0, qRound(bandHeight(window() != nullptr ? window()->height() : 0))};
}

void WelcomeImage::applyScale() { setFixedHeight(sizeHint().height()); }

// A widget built before it has a parent is its own window, so a height taken then is not that of
// the real one. By the time it is shown it sits in its final window, and the height is taken
// again.
bool WelcomeImage::event(QEvent* event) {
  // The band follows the window's height, which S follows too.
  if (event->type() == QEvent::Show) setFixedHeight(sizeHint().height());
  return kit::WlaScaled<QWidget>::event(event);
}

WelcomeHeader::WelcomeHeader(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kRingRoom, 0, kRingRoom, 0);
  layout->addWidget(new kit::WlaPrimaryText({.text = l10n::S::current().welcomeScreen_welcome(),
                                             .size = 16,
                                             .alignment = Qt::AlignLeft,
                                             .softWrap = true}));
}

// Must join the same pieces in the same order as `readText`, since this is what assistive tools
// are given for the drawn paragraph.
QString WelcomeDescription::plainText() {
  const l10n::S& s = l10n::S::current();
  return s.splashScreen_terms1() + s.splashScreen_terms2() + s.splashScreen_terms3() +
         s.splashScreen_terms4() + s.splashScreen_terms5() + QStringLiteral(".");
}

// An anchor other than the two known names does nothing.
void WelcomeDescription::openLink(const QString& anchor,
                                  const l10n::LocaleServices* localeServices) {
  if (anchor == kPrivacyAnchor) {
    AppLinksServices::handleLinks({.type = AppLinkType::privacy}, localeServices);
  } else if (anchor == kTermsAnchor) {
    AppLinksServices::handleLinks({.type = AppLinkType::terms}, localeServices);
  }
}

WelcomeDescription::WelcomeDescription(std::shared_ptr<l10n::LocaleServices> localeServices,
                                       QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), localeServices_(std::move(localeServices)) {
  const l10n::S& s = l10n::S::current();
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(Qt::AlignLeft);
  document_.setDefaultTextOption(option);
  document_.setDocumentMargin(0);
  readText();
  // Without tracking, Qt sends move events only while a button is held, and the cursor would not
  // change when merely hovering over a link.
  setMouseTracking(true);
  kit::makeAccessibleDisplay(this, QAccessible::StaticText, plainText());
  for (const auto& [anchor, text] : {std::pair{kPrivacyAnchor, s.splashScreen_terms2()},
                                     std::pair{kTermsAnchor, s.splashScreen_terms4()}}) {
    auto* target = new QWidget(this);
    // The target lies on top of the link's words; letting the mouse through leaves clicks and
    // hovering to the paragraph below.
    target->setAttribute(Qt::WA_TransparentForMouseEvents);
    // `placeLinkTargets` reads the anchor back from the object name to find the words this target
    // belongs to.
    target->setObjectName(anchor);
    kit::makeAccessibleControl(
        target, {.role = QAccessible::Link, .name = text, .activate = [this, anchor] {
                   openLink(anchor, localeServices_.get());
                 }});
    linkTargets_.append(target);
  }
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The height depends on where the lines break, so the layout has to ask `heightForWidth` once it
  // knows the width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The markup sets colour and weight but no size, which comes from the document's default font in
// `applyScale`. Colours are read here as well, so they are fixed until the next call.
void WelcomeDescription::readText() {
  const l10n::S& s = l10n::S::current();
  const QColor plain = themeColor(&config::ColorConfig::deviceScreenBlackColor);
  const QColor linked = themeColor(&config::ColorConfig::primaryColor);
  // Message texts are escaped; blanks are kept as they are (pre-wrap), none is added.
  document_.setHtml(QStringLiteral("<p style=\"white-space:pre-wrap; margin:0;\">") +
                    span(s.splashScreen_terms1(), plain, 400) +
                    link(kPrivacyAnchor, s.splashScreen_terms2(), linked) +
                    span(s.splashScreen_terms3(), plain, 400) +
                    link(kTermsAnchor, s.splashScreen_terms4(), linked) +
                    span(s.splashScreen_terms5(), plain, 400) +
                    span(QStringLiteral("."), plain, 400) + QStringLiteral("</p>"));
}

void WelcomeDescription::changeEvent(QEvent* event) {
  kit::WlaScaled<QWidget>::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  // The document comes first: the new text may need another height and move the links, so the
  // geometry and the targets are worked out from it afterwards.
  readText();
  setAccessibleName(plainText());
  updateGeometry();
  placeLinkTargets();
  update();
}

void WelcomeDescription::applyScale() {
  // A larger font breaks lines elsewhere, so both the wanted height and the places of the links
  // are renewed with it.
  document_.setDefaultFont(kit::wlaFont(scaled(kParagraphSize), 400));
  updateGeometry();
  placeLinkTargets();
}

int WelcomeDescription::heightForWidth(int width) const {
  // Keeps the width positive: at a width of 7, 7 - 8 = -1 would tell QTextDocument to lay out
  // without a width limit. A width of 300 leaves 292 for the text.
  document_.setTextWidth(qMax(1, width - 2 * kRingRoom));
  // Rounded up, so a fractional height does not cut off the last line.
  return qCeil(document_.size().height());
}

QSize WelcomeDescription::sizeHint() const {
  const int width = this->width() > 0 ? this->width() : 300;
  return {width, heightForWidth(width)};
}

// The zero width lets a layout make the paragraph as narrow as it needs; the height is the one for
// the present width.
QSize WelcomeDescription::minimumSizeHint() const { return {0, heightForWidth(qMax(1, width()))}; }

QString WelcomeDescription::anchorAt(const QPoint& point) const {
  // A layout query may have left the document at another width, so the present one is set again
  // before looking up the point.
  document_.setTextWidth(qMax(1, width() - 2 * kRingRoom));
  // Undoes the shift used when painting: a point at x = 10 is looked up at x = 6 in the document.
  return document_.documentLayout()->anchorAt(QPointF(point) - QPointF(kRingRoom, 0));
}

// Walks the pieces of text that carry the anchor, cuts each by the lines it runs over and keeps
// the widest cut; of equal ones the first stays. An anchor that is not in the text gives an empty
// rectangle.
QRect WelcomeDescription::anchorRect(const QString& anchor) const {
  // The link's widest part: a box around a link broken over two lines would cover the text
  // between its parts.
  document_.setTextWidth(qMax(1, width() - 2 * kRingRoom));
  QRectF area;
  const auto* layout = document_.documentLayout();
  for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
    const QPointF origin = layout->blockBoundingRect(block).topLeft();
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment piece = fragment.fragment();
      if (!piece.isValid() || piece.charFormat().anchorHref() != anchor) continue;
      // Fragment positions count from the start of the document, line positions from the start of
      // the block, so the piece is moved to block terms first.
      const int start = piece.position() - block.position();
      const int end = start + piece.length();
      for (int i = 0; i < block.layout()->lineCount(); ++i) {
        const QTextLine line = block.layout()->lineAt(i);
        // The overlap of piece and line: a link over characters 30 to 50, with a line break at 40,
        // gives 30 to 40 on the first line and 40 to 50 on the next. A line without overlap has
        // `from` >= `to` and is skipped.
        const int from = qMax(start, line.textStart());
        const int to = qMin(end, line.textStart() + line.textLength());
        if (from >= to) continue;
        const QRectF part(line.cursorToX(from), line.y(), line.cursorToX(to) - line.cursorToX(from),
                          line.height());
        if (part.width() > area.width()) area = part.translated(origin);
      }
    }
  }
  return area.translated(kRingRoom, 0).toAlignedRect();
}

void WelcomeDescription::placeLinkTargets() {
  // A little room around the words, so the focus ring does not cross them.
  for (QWidget* target : linkTargets_) {
    // The 3 pixels at the sides fit into `kRingRoom`: a link at the start of a line begins at x =
    // 4 and its target at x = 1. The cut to `rect()` stops the extra pixel above the first line
    // from leaving the widget.
    target->setGeometry(
        anchorRect(target->objectName()).adjusted(-3, -1, 3, 1).intersected(rect()));
  }
}

void WelcomeDescription::resizeEvent(QResizeEvent* event) {
  kit::WlaScaled<QWidget>::resizeEvent(event);
  placeLinkTargets();
}

void WelcomeDescription::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const int textWidth = qMax(1, width() - 2 * kRingRoom);
  document_.setTextWidth(textWidth);
  // The same shift that `anchorAt` takes off and `anchorRect` adds; changing one alone would part
  // the drawn words from their clickable area.
  painter.translate(kRingRoom, 0);
  document_.drawContents(&painter, QRectF(0, 0, textWidth, height()));
}

void WelcomeDescription::mouseMoveEvent(QMouseEvent* event) {
  setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor
                                                            : Qt::PointingHandCursor);
  kit::WlaScaled<QWidget>::mouseMoveEvent(event);
}

void WelcomeDescription::mousePressEvent(QMouseEvent* event) {
  // Another button clears the remembered anchor, so its release opens nothing.
  pressedAnchor_ =
      event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
}

void WelcomeDescription::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the link opens, so one press leads to at most one opening. Pressing on one link
  // and releasing on the other, or beside both, does nothing.
  const QString pressed = std::exchange(pressedAnchor_, QString());
  if (!pressed.isEmpty() && pressed == anchorAt(event->position().toPoint())) {
    openLink(pressed, localeServices_.get());
  }
}

WelcomeGetStartedButton::WelcomeGetStartedButton(AppRouter* router, const platform::Clock* clock,
                                                 QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kRingRoom, 0, kRingRoom, 0);
  button_ = new kit::WlaPrimaryButton(
      {.label = l10n::S::current().welcomeScreen_getStarted(),
       .labelSize = 15,
       .backgroundColor = themeColor(&config::ColorConfig::activeBtnColor),
       .labelColor = themeColor(&config::ColorConfig::activeBtnTextColor),
       .borderColor = std::nullopt,
       .disabled = false,
       .autofocus = true,
       .width = std::numeric_limits<double>::infinity(),
       // Going back from the activation screen must not return here.
       .onTap =
           [router] {
             // The router is held as a plain pointer and must outlive the button; without one a
             // tap does nothing. The route is opened by name because its record type belongs to
             // the module that builds the page.
             if (router != nullptr) router->replace(framework::routeNamed(kActivationRouteName));
           },
       .clock = clock});
  layout->addWidget(button_);
}

}  // namespace rododez::shell
