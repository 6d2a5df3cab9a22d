/*
 * Builds the content of the two loading dialogs from small helpers: a spinner with an icon on top,
 * a column of texts below it, and a white card around both. The plain dialog is fixed once
 * constructed. The progress dialog keeps its text and latest value apart, and forms the visible
 * line again from both whenever a value arrives or the language changes.
 */
#include "shell/features/loading_indicator/ui/loading_indicator_views.h"

#include "config/color_config.h"
#include "kit/images/wla_svg_image.h"
#include "kit/utils/wla_sized_box.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/widgets/dialog_route.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

namespace rododez::shell {
namespace {

const QString kIconPath = QStringLiteral("assets/commons/trusted_alert_icon.svg");

// Both widgets share grid cell (0, 0), which centres them on each other; the icon is added second
// and so lies above the spinner.
QWidget* spinnerWithIcon() {
  auto* box = new QWidget;
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new CircularLoadingIndicator, 0, 0, Qt::AlignCenter);
  grid->addWidget(new LoadingIndicatorImage, 0, 0, Qt::AlignCenter);
  return box;
}

// Stacks the children without margins or spacing, so a gap has to be a child of its own, such as
// the 6 high sized box. The layout reparents the children to the box, which then owns them.
QWidget* column(const QList<QWidget*>& children) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* child : children) layout->addWidget(child);
  return box;
}

void fill(QWidget* owner, QWidget* child) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

// The spinner takes the card's title place and the action list is empty, so the card offers no
// button to close it.
AlertDialogCard* dialogCard(QWidget* content) {
  return new AlertDialogCard(spinnerWithIcon(), content, {},
                             AlertDialogCard::Style{.background = Qt::white,
                                                    .radius = 4,
                                                    .padding = QMarginsF(24, 24, 24, 24),
                                                    .titleGap = 0});
}

}  // namespace

LoadingIndicatorText::LoadingIndicatorText(const QString& text, double size, QWidget* parent)
    : kit::WlaPrimaryText(
          {.text = text, .size = size, .alignment = Qt::AlignHCenter, .weight = 400}, parent) {}

CircularLoadingIndicator::CircularLoadingIndicator(QWidget* parent)
    : kit::CircularSpinner({.color = themeColor(&config::ColorConfig::primaryColor),
                            .strokeWidth = 4,
                            .boxSize = 67},
                           parent) {}

LoadingIndicatorImage::LoadingIndicatorImage(QWidget* parent) : QWidget(parent) {
  // A failed lookup gives an empty SVG string rather than a dereference of an empty result.
  const auto svg = BundleExtension::getAssestFromBundle(kIconPath);
  fill(this, new kit::WlaSvgImage({.svg = svg ? *svg : QString(), .height = 24, .width = 24}));
}

LoadingIndicator::LoadingIndicator(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent) {
  fill(this,
       dialogCard(column({new kit::WlaSizedBox({.height = 6}), new LoadingIndicatorText(title, 12),
                          new LoadingIndicatorText(text, 10)})));
}

// Keeps a pointer to the line's widget, which the column comes to own, because later values
// rewrite it. The title is size 14 here, against 12 in the plain dialog.
LoadingProgressIndicator::LoadingProgressIndicator(const QString& title, const QString& text,
                                                   ProgressSource progress, QWidget* parent)
    : QWidget(parent), line_(new LoadingIndicatorText(text, 10)), text_(text) {
  fill(this, dialogCard(column({new kit::WlaSizedBox({.height = 6}),
                                new LoadingIndicatorText(title, 14), line_})));
  // The source belongs to the sender; this view only listens while it exists.
  if (progress) {
    // Only the subscription is stored, not the shared pointer, so the view does not keep the
    // source alive. The callback captures `this`; values_ is the last member and is therefore
    // destroyed before the fields the callback writes.
    values_ = progress->listen([this](const double& value) {
      // Stored as well as shown, since retranslate needs the number to rebuild the line.
      value_ = value;
      line_->setText(progressLine(text_, value));
    });
  }
}

// Looks up the bare text, as the joined line with its number is not a message of its own. Without
// a translation the line stays as it is. The new text replaces text_, so later values and a
// further change of language start from it.
void LoadingProgressIndicator::retranslate(const l10n::MessageSnapshot& before) {
  const std::optional<QString> text = before.translate(text_);
  if (!text) return;
  text_ = *text;
  line_->setText(progressLine(text_, value_));
}

QString LoadingProgressIndicator::progressLine() const { return line_->text(); }

// For the text "Loading", 41.5 gives "Loading 42 %" and 0.4 gives "Loading 0 %". A missing, NaN or
// infinite value gives the text alone, because llround has no defined result for the last two.
QString LoadingProgressIndicator::progressLine(const QString& text, std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return text;
  return text + u' ' + QString::number(std::llround(*value)) + QStringLiteral(" %");
}

}  // namespace rododez::shell
