/*
 * Shows long text in a scroll area without laying all of it out. Paragraphs are cut into pieces
 * that start with an estimated height; painting lays out the pieces in view and puts the exact
 * height in place of the estimate. `tops_`, the running sum of the heights, links scroll positions
 * to pieces, so a changed height has to be followed by new tops, then the scroll range, then the
 * widget positions. Whatever changes font, margins or a widget's size sets `laidOutWidth_` to -1
 * and calls `followWidth`, which redoes all of this.
 */
#include "transactions/tms/ui/long_text_view.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextCharFormat>
#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_font.h"
#include "shell/core/extensions/outside_text.h"

namespace rododez::transactions {
namespace {

constexpr int kDividerGap = 4;           // between a divider and the text below it
constexpr qsizetype kBlankSearch = 256;  // how far back from a cut a blank is looked for
constexpr std::size_t kMaxCachedLayouts = 160;
constexpr qsizetype kAccessibleNameCharacters = 200;
const QColor kDividerColour(0xD9, 0xDC, 0xE1);

}  // namespace

// A run continues the current paragraph; only a further line within a run opens a new one. "ab"
// followed by a bold run with the lines "c" and "d" gives "abc", marked at 2 for 1 character, and
// "d", marked at 0 for 1. Space and divider belong to the first paragraph alone, and an empty text
// still yields one paragraph.
QList<Paragraph> paragraphsOf(const StyledText& text, const ParagraphStyle& style, int spaceBefore,
                              bool dividerAbove) {
  Paragraph first;
  first.style = style;
  first.spaceBefore = spaceBefore;
  first.dividerAbove = dividerAbove;
  QList<Paragraph> paragraphs{first};
  Paragraph next;
  next.style = style;
  for (const StyledRun& run : text) {
    const QStringList lines = shell::outsideTextLines(run.text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) paragraphs.append(next);
      Paragraph& current = paragraphs.back();
      // The mark starts at the paragraph's length so far, so it has to be recorded before the line
      // is appended.
      if (run.bold && !lines[i].isEmpty())
        current.marked.append({current.text.size(), lines[i].size()});
      current.text += lines[i];
    }
  }
  return paragraphs;
}

QList<Paragraph> paragraphsOf(const QString& text, const ParagraphStyle& style, int spaceBefore,
                              bool dividerAbove) {
  return paragraphsOf(StyledText{StyledRun{text, false}}, style, spaceBefore, dividerAbove);
}

LongTextView::LongTextView(QWidget* parent) : WlaScaled<QAbstractScrollArea>(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // Reached by Tab, so the keyboard can scroll what the customer is asked to confirm.
  kit::makeAccessibleControl(this, {.role = QAccessible::Document, .name = {}});
}

// The widgets are children of the viewport and outlive this body; without the removal their late
// events could reach a filter whose members are already gone.
LongTextView::~LongTextView() {
  for (const Paragraph& paragraph : paragraphs_) {
    if (paragraph.widget) paragraph.widget->removeEventFilter(this);
  }
}

// Takes over the widgets in the list. The previous ones are scheduled for deletion, so a widget
// already shown here must not be passed again.
void LongTextView::setParagraphs(QList<Paragraph> paragraphs) {
  for (const Paragraph& old : paragraphs_) {
    if (old.widget) old.widget->deleteLater();
  }
  paragraphs_ = std::move(paragraphs);
  // The accessible name is the first paragraph with visible text, cut to 200 characters so that a
  // long text is not read out as a name.
  QString name;
  for (Paragraph& paragraph : paragraphs_) {
    if (paragraph.widget) {
      paragraph.widget->setParent(viewport());
      paragraph.widget->installEventFilter(this);  // its height is part of the text's
      // A child added to a parent that is already visible stays hidden until it is shown itself.
      paragraph.widget->show();
    } else if (name.isEmpty() && !paragraph.text.trimmed().isEmpty()) {
      name = paragraph.text.trimmed().left(kAccessibleNameCharacters);
    }
  }
  setAccessibleName(name);
  cutIntoPieces();
  // `textWidth` is at least 1, so -1 never matches it and `followWidth` cannot return early.
  laidOutWidth_ = -1;
  followWidth();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

QString LongTextView::plainText() const {
  QStringList lines;
  for (const Paragraph& paragraph : paragraphs_) {
    if (!paragraph.widget) lines << paragraph.text;
  }
  return lines.join(QLatin1Char('\n'));
}

// The reset is needed because a new top or bottom margin leaves the text width as it was.
void LongTextView::setTextMargins(int left, int top, int right, int bottom) {
  margins_ = QMargins(left, top, right, bottom);
  laidOutWidth_ = -1;
  followWidth();
}

void LongTextView::cutIntoPieces() {
  forgetLayouts();
  pieces_.clear();
  laidOut_ = 0;
  for (int k = 0; k < paragraphs_.size(); ++k) {
    const QString& text = paragraphs_[k].text;
    if (paragraphs_[k].widget || text.isEmpty()) {
      // An empty paragraph gets a piece too, so it keeps the height of a line.
      pieces_.emplace_back().paragraph = k;
      continue;
    }
    qsizetype start = 0;
    while (start < text.size()) {
      qsizetype end = std::min(start + kPieceCharacters, text.size());
      if (end < text.size()) {
        // The next piece begins a new line: cut after a blank where there is one nearby, and
        // never between the two halves of a character.
        qsizetype blank = end;
        // Stops when the character before `blank` is a space, or after 256 steps. With the cut at
        // 1000 and a space at index 989 it stops at 990: the space ends this piece and a word
        // begins the next. The bound `start + 1` keeps the piece from becoming empty.
        while (blank > end - kBlankSearch && blank > start + 1 && !text[blank - 1].isSpace()) {
          --blank;
        }
        if (blank > start + 1 && text[blank - 1].isSpace()) {
          end = blank;
        } else if (text[end - 1].isHighSurrogate()) {
          --end;
        }
      }
      Piece& piece = pieces_.emplace_back();
      piece.paragraph = k;
      piece.start = start;
      piece.length = end - start;
      // Only a paragraph's first piece carries its space and divider; the others follow on without
      // a gap.
      piece.first = start == 0;
      start = end;
    }
  }
}

// The lower bound of 1 also protects `estimateAll`, which divides by this width.
int LongTextView::textWidth() const {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The room of the scroll bar is always kept, so the text wraps the same with or without it.
  return std::max(1, width() - 2 * frameWidth() - margins_.left() - margins_.right() - bar);
}

void LongTextView::setTextUnit(kit::TextUnit unit) {
  if (unit == unit_) return;
  unit_ = unit;
  applyScale();
}

// Without a marked size, marked text keeps the normal size and changes only its weight. At a
// factor of 1.5, size 18 with marked size 12 gives 27 and 18.
QFont LongTextView::fontOf(const ParagraphStyle& style, bool marked) const {
  const double size = marked && style.markedSize > 0 ? style.markedSize : style.size;
  const double factor = unit_ == kit::TextUnit::adapter ? adapterFontScale() : scale();
  return kit::wlaFont(size * factor, marked ? style.markedWeight : style.weight);
}

// A space of 14 with a divider gives 14 + 1 + 4 = 19. `paintEvent` adds the same amounts step by
// step, so both have to change together.
int LongTextView::extraAbove(const Piece& piece) const {
  if (!piece.first) return 0;
  const Paragraph& paragraph = paragraphs_[piece.paragraph];
  return paragraph.spaceBefore + (paragraph.dividerAbove ? 1 + kDividerGap : 0);
}

int LongTextView::estimatedTextHeight(const Piece& piece) const { return piece.estimate; }

// A negative `textHeight` means the piece has not been laid out at this width and font, so the
// estimate stands in.
int LongTextView::heightOf(const Piece& piece) const {
  return extraAbove(piece) +
         (piece.textHeight >= 0 ? piece.textHeight : estimatedTextHeight(piece));
}

// Guesses heights from the average character width: 1000 characters of 8 px in a width of 400 make
// 20 lines, at 18 px each 360. Fonts are measured once per size and weight, since measuring for
// each piece of a long text would be slow.
void LongTextView::estimateAll() {
  struct Metrics {
    double size;
    int weight;
    qreal average;
    qreal spacing;
  };
  std::vector<Metrics> known;
  const double width = textWidth();
  for (Piece& piece : pieces_) {
    const Paragraph& paragraph = paragraphs_[piece.paragraph];
    if (paragraph.widget) {
      piece.estimate = paragraph.widget->height();
      // A widget's height is exact from the start, so `layOut` passes it over.
      piece.textHeight = piece.estimate;
      continue;
    }
    const ParagraphStyle& style = paragraph.style;
    auto found = std::find_if(known.begin(), known.end(), [&style](const Metrics& m) {
      return m.size == style.size && m.weight == style.weight;
    });
    if (found == known.end()) {
      const QFontMetricsF metrics(fontOf(style, false));
      known.push_back(
          {style.size, style.weight, metrics.averageCharWidth(), metrics.lineSpacing()});
      found = std::prev(known.end());
    }
    const double lines =
        std::max(1.0, std::ceil(static_cast<double>(piece.length) * found->average / width));
    piece.estimate = static_cast<int>(std::ceil(lines * found->spacing));
  }
}

void LongTextView::followWidth() {
  if (textWidth() == laidOutWidth_) return;
  forgetLayouts();
  // Set before the steps below, because a new scroll range can trigger a resize that calls this
  // method again; that call then returns at once. Each step below reads what the one before it
  // wrote.
  laidOutWidth_ = textWidth();
  estimateAll();
  recomputeTops();
  updateScrollRange();
  placeWidgets();
}

void LongTextView::forgetLayouts() {
  for (Piece& piece : pieces_) {
    piece.layout.reset();
    if (!paragraphs_[piece.paragraph].widget) piece.textHeight = -1;
  }
  cached_.clear();
}

// Returns whether the known height changed, which tells the caller to recompute the tops. The
// first layout reports a change even if the estimate was right; a piece laid out again after
// leaving the cache reports none, as its height was kept.
bool LongTextView::layOut(int index) {
  Piece& piece = pieces_[static_cast<std::size_t>(index)];
  const Paragraph& paragraph = paragraphs_[piece.paragraph];
  if (piece.layout || paragraph.widget) return false;
  const ParagraphStyle& style = paragraph.style;
  auto layout = std::make_unique<QTextLayout>(paragraph.text.mid(piece.start, piece.length),
                                              fontOf(style, false));
  QTextOption option(style.alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  if (!paragraph.marked.isEmpty()) {
    QTextCharFormat format;
    format.setFont(fontOf(style, true));
    QList<QTextLayout::FormatRange> ranges;
    for (const auto& [start, length] : paragraph.marked) {
      // Marks count from the paragraph's start, formats from the piece's. A mark at 990 of length
      // 20 in a piece that starts at 1000 becomes 0 with length 10; the piece before holds the
      // rest.
      const qsizetype from = std::max(start, piece.start);
      const qsizetype to = std::min(start + length, piece.start + piece.length);
      if (from < to) {
        ranges.append({static_cast<int>(from - piece.start), static_cast<int>(to - from), format});
      }
    }
    layout->setFormats(ranges);
  }
  const int width = textWidth();
  qreal y = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout->endLayout();
  piece.layout = std::move(layout);
  ++laidOut_;
  cached_.push_back(index);
  // The piece laid out longest ago goes first, even if it was drawn since. Only its layout is
  // dropped; the height stays, so the tops remain valid.
  while (cached_.size() > kMaxCachedLayouts) {
    pieces_[static_cast<std::size_t>(cached_.front())].layout.reset();
    cached_.pop_front();
  }
  const int height = static_cast<int>(std::ceil(y));
  const bool changed = height != piece.textHeight;
  piece.textHeight = height;
  return changed;
}

// `tops_` has one entry more than there are pieces, the end of the text: a top margin of 10 and
// heights of 20 and 30 give 10, 30, 60. With `from` above 0, the entries up to `from` must already
// be right.
void LongTextView::recomputeTops(int from) {
  tops_.resize(pieces_.size() + 1);
  if (from <= 0) {
    from = 0;
    tops_[0] = margins_.top();
  }
  for (std::size_t i = static_cast<std::size_t>(from); i < pieces_.size(); ++i) {
    tops_[i + 1] = tops_[i] + heightOf(pieces_[i]);
  }
}

int LongTextView::contentHeight() const {
  const qint64 total = (tops_.empty() ? margins_.top() : tops_.back()) + margins_.bottom();
  // The sum is kept in 64 bits; the scroll bar takes an int, so the height is capped here.
  return static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

void LongTextView::updateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  // A content height of 1000 in a viewport of 300 scrolls from 0 to 700; text that fits gives 0 to
  // 0 and no bar.
  bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
  bar->setPageStep(std::max(1, viewport()->height()));
  bar->setSingleStep(
      std::max(1, qRound(QFontMetricsF(fontOf(ParagraphStyle{}, false)).lineSpacing())));
}

// Finds the last piece that starts at or above `y`. With tops 10, 30, 60 for two pieces, 35 gives
// piece 1, and 5, inside the margin, gives 0. The end entry is left out of the search, so a
// position past the text gives the last piece. Without pieces the result is 0 as well, so callers
// check for that first.
int LongTextView::pieceAt(qint64 y) const {
  if (pieces_.empty()) return 0;
  const auto end = tops_.begin() + static_cast<std::ptrdiff_t>(pieces_.size());
  const auto after = std::upper_bound(tops_.begin(), end, y);
  return std::max(0, static_cast<int>(after - tops_.begin()) - 1);
}

void LongTextView::placeWidgets() {
  // Until the tops are computed for the current pieces there are no positions to use.
  if (tops_.size() != pieces_.size() + 1) return;
  const qint64 scroll = verticalScrollBar()->value();
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Paragraph& paragraph = paragraphs_[pieces_[i].paragraph];
    if (!paragraph.widget) continue;
    const int x = (paragraph.style.alignment & Qt::AlignHCenter) != 0
                      ? margins_.left() + (textWidth() - paragraph.widget->width()) / 2
                      : margins_.left();
    const qint64 y = tops_[i] + extraAbove(pieces_[i]) - scroll;
    // A widget this far off is out of sight anyway; the clamp keeps the 64-bit position within an
    // int.
    paragraph.widget->move(x, static_cast<int>(std::clamp<qint64>(y, -100000, 100000)));
  }
}

void LongTextView::paintEvent(QPaintEvent*) {
  followWidth();
  if (pieces_.empty()) return;
  QScrollBar* bar = verticalScrollBar();
  // Scrolled to the end, the view stays there while the end's exact heights become known.
  const bool atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
  qint64 top = bar->value();
  qint64 bottom = top + viewport()->height();
  // Only what comes into view is laid out; its exact height moves what follows it.
  const int first = pieceAt(top);
  bool changed = false;
  qint64 y = tops_[static_cast<std::size_t>(first)];
  for (int i = first; i < pieceCount() && y < bottom; ++i) {
    changed = layOut(i) || changed;
    y += heightOf(pieces_[static_cast<std::size_t>(i)]);
  }
  if (changed) {
    // Pieces above the first visible one keep their heights, so the text at the top of the view
    // does not jump.
    recomputeTops(first);
    updateScrollRange();
    if (atEnd && bar->value() != bar->maximum()) {
      bar->setValue(bar->maximum());  // paints again, laying out what now comes into view
      return;
    }
    // Read again, because a smaller range may have pulled the scroll value back.
    top = bar->value();
    bottom = top + viewport()->height();
    placeWidgets();
  }

  QPainter painter(viewport());
  painter.setRenderHint(QPainter::TextAntialiasing);
  const int width = textWidth();
  for (int i = pieceAt(top); i < pieceCount() && tops_[static_cast<std::size_t>(i)] < bottom; ++i) {
    const Piece& piece = pieces_[static_cast<std::size_t>(i)];
    const Paragraph& paragraph = paragraphs_[piece.paragraph];
    qreal at = static_cast<qreal>(tops_[static_cast<std::size_t>(i)] - top);
    if (piece.first) {
      at += paragraph.spaceBefore;
      if (paragraph.dividerAbove) {
        painter.fillRect(QRectF(margins_.left(), at, width, 1), kDividerColour);
        at += 1 + kDividerGap;
      }
    }
    // A widget paints itself; only the divider above it is drawn here.
    if (paragraph.widget) continue;
    layOut(i);  // dropped from the cache meanwhile
    painter.setPen(paragraph.style.colour.value_or(palette().color(QPalette::WindowText)));
    piece.layout->draw(&painter, QPointF(margins_.left(), at));
  }
}

// If only the height changed, `followWidth` returns early, so range and widgets are updated here.
void LongTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  followWidth();
  updateScrollRange();
  placeWidgets();
}

void LongTextView::scrollContentsBy(int, int) {
  viewport()->update();
  placeWidgets();
}

// The base class does not scroll on Home and End; with a modifier they are passed on to it like
// other keys.
void LongTextView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
    bar->setValue(bar->minimum());
    return;
  }
  if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) {
    bar->setValue(bar->maximum());
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void LongTextView::applyScale() {
  // A widget in the text knows its window only through the view: it takes S when the view does.
  for (const Paragraph& paragraph : paragraphs_) {
    if (!paragraph.widget) continue;
    QEvent changed(kit::scaleChangedEventType());
    // Sent rather than posted, so a widget that resizes in response has its new height before
    // `followWidth` reads it below.
    QCoreApplication::sendEvent(paragraph.widget, &changed);
  }
  laidOutWidth_ = -1;
  followWidth();
  viewport()->update();
}

bool LongTextView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    // The text width is unchanged when a widget grows, so the reset is what makes its new height
    // count.
    laidOutWidth_ = -1;
    followWidth();
    viewport()->update();
  }
  return WlaScaled<QAbstractScrollArea>::eventFilter(watched, event);
}

// Asks for the height of the text up to 600; beyond that it scrolls.
QSize LongTextView::sizeHint() const {
  return {QAbstractScrollArea::sizeHint().width(), std::min(contentHeight(), 600)};
}

QSize LongTextView::minimumSizeHint() const { return {0, std::min(contentHeight(), 40)}; }

}  // namespace rododez::transactions
