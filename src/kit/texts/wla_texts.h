#pragma once

#include <functional>

#include "kit/texts/wla_text_view.h"

namespace rododez::kit {

// Body text: black and weight 500 unless given, no line limit unless given.
class WlaPrimaryText : public WlaTextView {
 public:
  struct Params {
    QString text{};
    std::optional<QColor> color{};
    double size = 14;
    Qt::Alignment alignment = Qt::AlignLeft;
    std::optional<int> weight{};
    bool softWrap = true;
    std::optional<int> maxLines{};
    std::optional<TextOverflow> overflow{};
  };
  explicit WlaPrimaryText(const Params& params, QWidget* parent = nullptr);
};

// Secondary text: weight 400 in the inherited text colour unless given; no line limit.
class WlaSecondaryText : public WlaTextView {
 public:
  struct Params {
    QString text{};
    std::optional<QColor> color{};
    double size = 14;
    Qt::Alignment alignment = Qt::AlignLeft;
  };
  explicit WlaSecondaryText(const Params& params, QWidget* parent = nullptr);
};

// Header text: weight 600, one line, cut with an ellipsis.
class WlaHeaderText : public WlaTextView {
 public:
  struct Params {
    QString text{};
    QColor color{};
    double size = 15;
    Qt::Alignment alignment = Qt::AlignHCenter;
  };
  explicit WlaHeaderText(const Params& params, QWidget* parent = nullptr);
};

// A tappable text at size 12, weight 500.
class WlaPrimaryTextLink : public WlaTextView {
 public:
  struct Params {
    QString text{};
    QColor color{};
    Qt::Alignment alignment = Qt::AlignLeft;
    std::function<void()> onTap{};
  };
  explicit WlaPrimaryTextLink(Params params, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace rododez::kit
