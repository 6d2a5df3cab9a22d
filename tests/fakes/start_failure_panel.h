/*
 * Checks a splash page's start-failure panel against the expected words in stages: visibility,
 * texts, button kind, labels, then size and colour. The first mismatch ends the check with a
 * message that says what differed, so later stages can rely on the earlier ones.
 */
#pragma once
// What the splash page's start-failure panel says, and that it says it in one language: a
// translated message, the engine's own text as the detail under it, and its two ways out as
// buttons of one kind and size.

#include "kit/buttons/wla_primary_button.h"
#include "kit/texts/wla_text_view.h"
#include "shell/features/splash/ui/splash_page.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace rododez::testing {

struct StartFailureWords {
  const char* desktop;
  QString message;
  QString retry;
  QString close;
};

inline ::testing::AssertionResult readsInOneLanguage(shell::SplashPage& splash,
                                                     const StartFailureWords& words,
                                                     const QString& engineText) {
  QWidget* panel = splash.startFailurePanel();
  if (panel == nullptr || !panel->isVisible()) {
    return ::testing::AssertionFailure() << "no start-failure panel shown";
  }
  QStringList texts;
  for (QWidget* child : panel->findChildren<QWidget*>()) {
    if (auto* text = dynamic_cast<kit::WlaTextView*>(child)) texts.append(text->text());
  }
  const QStringList expected{words.message, engineText};
  // The whole lists are compared, so a missing, additional or swapped text view fails as well as a
  // wrong word; the engine's text must appear unchanged.
  if (texts != expected) {
    return ::testing::AssertionFailure()
           << "the panel reads \"" << texts.join(QStringLiteral("\" / \"")).toStdString()
           << "\", not \"" << expected.join(QStringLiteral("\" / \"")).toStdString() << "\"";
  }
  // A button that is missing and one of another class both give null here, so the single check
  // below covers both and makes the later params() calls possible.
  auto* retry =
      dynamic_cast<kit::WlaPrimaryButton*>(panel->findChild<QWidget*>("startFailureRetry"));
  auto* close =
      dynamic_cast<kit::WlaPrimaryButton*>(panel->findChild<QWidget*>("startFailureClose"));
  if (retry == nullptr || close == nullptr) {
    return ::testing::AssertionFailure()
           << "Retry and Close are not buttons of one kind (the kit's filled button)";
  }
  if (retry->params().label != words.retry || close->params().label != words.close) {
    return ::testing::AssertionFailure()
           << "the buttons read \"" << retry->params().label.toStdString() << "\" and \""
           << close->params().label.toStdString() << "\", not \"" << words.retry.toStdString()
           << "\" and \"" << words.close.toStdString() << "\"";
  }
  // Sizes must match exactly, even though the two labels may differ in length.
  if (retry->size() != close->size() ||
      retry->params().backgroundColor != close->params().backgroundColor) {
    return ::testing::AssertionFailure() << "Retry and Close differ in size or colour";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rododez::testing
