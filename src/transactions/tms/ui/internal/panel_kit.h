#pragma once

#include <QColor>
#include <QFrame>
#include <QScrollArea>
#include <functional>
#include <limits>
#include <optional>

#include "kit/buttons/wla_primary_button.h"
#include "kit/texts/wla_texts.h"

namespace rododez::transactions::panel_kit {

// The small pieces every transaction panel is built from.

inline constexpr double kFullWidth = std::numeric_limits<double>::infinity();

// A kit text, as high as its wrapped lines.
kit::WlaPrimaryText* text(const QString& value, double size, Qt::Alignment alignment,
                          std::optional<QColor> color = std::nullopt, int weight = 500);

// The filled (accept, close) and the light (decline) button.
// A filled button with `autofocus` takes the focus when first shown (the one button of a panel).
kit::WlaPrimaryButton* filledButton(const QString& label, std::function<void()> onTap,
                                    const platform::Clock* clock, double width = kFullWidth,
                                    bool autofocus = false);
kit::WlaPrimaryButton* lightButton(const QString& label, std::function<void()> onTap,
                                   const platform::Clock* clock, double width = kFullWidth);

// A frame with rounded corners: a thin border, a tinted fill, or both.
class RoundedFrame : public QFrame {
 public:
  RoundedFrame(QColor border, QColor fill) : border_(border), fill_(fill) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor border_;
  QColor fill_;
};

// `content` in a frameless vertical scroll area.
QScrollArea* scrolling(QWidget* content);
// The note that says why Accept is withheld (or part of a message is missing), in the error colour.
kit::WlaPrimaryText* warningNote(const QString& text);
// A thin grey line between rows.
QFrame* divider();
// The turning indicator an answered transaction shows while it waits for the bank; hidden until
// shown.
QWidget* waitingIndicator();

}  // namespace rododez::transactions::panel_kit
