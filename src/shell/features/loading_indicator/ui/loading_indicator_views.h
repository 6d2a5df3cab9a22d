#pragma once

#include "kit/indicators/circular_spinner.h"
#include "kit/texts/wla_texts.h"
#include "platform/broadcast.h"
#include "shell/core/services/text_retranslation.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"

#include <QWidget>

#include <optional>

namespace rododez::shell {

class AlertDialogCard;

// A text of the loading dialogs: primary text at `size`, weight 400, centred.
class LoadingIndicatorText : public kit::WlaPrimaryText {
 public:
  LoadingIndicatorText(const QString& text, double size, QWidget* parent = nullptr);
};

// The indeterminate spinner of the loading dialogs: the configured primary colour, stroke 4 x S,
// in a 67 x 67 (x S) box.
class CircularLoadingIndicator : public kit::CircularSpinner {
 public:
  explicit CircularLoadingIndicator(QWidget* parent = nullptr);
};

// The alert icon in the middle of the spinner, 24 x 24 (x S).
class LoadingIndicatorImage : public QWidget {
 public:
  explicit LoadingIndicatorImage(QWidget* parent = nullptr);
};

// A dialog without actions: the spinner with its icon, then the title (size 12) and the text
// (size 10).
class LoadingIndicator : public QWidget {
 public:
  LoadingIndicator(const QString& title, const QString& text, QWidget* parent = nullptr);
};

// The same dialog with a live line: the text alone until the first value, then the text, a
// blank, the latest value rounded to a whole number (halves away from zero) and " %".
class LoadingProgressIndicator : public QWidget, public ComposedTexts {
 public:
  LoadingProgressIndicator(const QString& title, const QString& text, ProgressSource progress,
                           QWidget* parent = nullptr);

  [[nodiscard]] QString progressLine() const;
  // The latest value shown (a percentage), none before the first.
  [[nodiscard]] std::optional<double> progressValue() const { return value_; }
  static QString progressLine(const QString& text, std::optional<double> value);

  // The line joins the text and the latest value: it is formed again in the new language.
  void retranslate(const l10n::MessageSnapshot& before) override;

 private:
  LoadingIndicatorText* line_;
  QString text_;
  std::optional<double> value_;
  platform::Subscription values_;
};

}  // namespace rododez::shell
