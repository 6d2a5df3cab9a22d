#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/texts/wla_text_view.h"
#include "kit/utils/wla_scaled.h"
#include "transactions/tms/utils/transaction_text_format.h"

namespace rododez::transactions {

// How one paragraph looks. Text sizes are before scaling.
struct ParagraphStyle {
  double size = 14;
  int weight = 400;
  std::optional<QColor> colour;  // absent: the palette's text colour
  Qt::Alignment alignment = Qt::AlignLeft;
  // The marked runs (bold runs of a plain text, the <b> runs of a nonce).
  double markedSize = 0;  // 0: the paragraph's own size
  int markedWeight = 700;
};

// A style in the paragraph's size, weight and alignment, in `colour` (absent: the palette's).
inline ParagraphStyle paragraphStyle(double size, int weight,
                                     Qt::Alignment alignment = Qt::AlignLeft,
                                     std::optional<QColor> colour = std::nullopt) {
  ParagraphStyle style;
  style.size = size;
  style.weight = weight;
  style.alignment = alignment;
  style.colour = colour;
  return style;
}

// One paragraph of a long text: a single line of outside text (no line break, no bidirectional
// control) or, in its place, a widget of fixed size (the QR code).
struct Paragraph {
  QString text;
  QList<std::pair<qsizetype, qsizetype>> marked;  // start and length of each marked run
  ParagraphStyle style;
  int spaceBefore = 0;        // logical pixels above it
  bool dividerAbove = false;  // a thin grey line above it, as between the rows of a transaction
  QPointer<QWidget> widget;   // shown centred instead of text; the view takes it over
};

// The paragraphs of a styled text in one style: every line of it its own paragraph, every run
// without bidirectional controls. The first paragraph gets `spaceBefore` and `dividerAbove`.
QList<Paragraph> paragraphsOf(const StyledText& text, const ParagraphStyle& style,
                              int spaceBefore = 0, bool dividerAbove = false);
QList<Paragraph> paragraphsOf(const QString& text, const ParagraphStyle& style, int spaceBefore = 0,
                              bool dividerAbove = false);

// A scrolling view of paragraphs of any length. A bank may send a megabyte of text: only what is
// scrolled into view is ever laid out, in pieces of at most `kPieceCharacters` (a longer paragraph
// continues on a new line at a blank near the cut); everything else counts with an estimated
// height until it is first shown. The keyboard scrolls it too: Tab reaches it, then the arrow
// keys, Page Up and Page Down, Home and End.
class LongTextView : public kit::WlaScaled<QAbstractScrollArea> {
 public:
  static constexpr qsizetype kPieceCharacters = 4096;

  explicit LongTextView(QWidget* parent = nullptr);
  ~LongTextView() override;

  void setParagraphs(QList<Paragraph> paragraphs);
  [[nodiscard]] const QList<Paragraph>& paragraphs() const { return paragraphs_; }
  // The texts of the paragraphs, one line each.
  [[nodiscard]] QString plainText() const;
  // Room between the view's edges and its text.
  void setTextMargins(int left, int top, int right, int bottom);
  // What the paragraphs' sizes are multiplied by: S (by default) or the screen-size adapter's
  // width factor.
  void setTextUnit(kit::TextUnit unit);
  // The font of a paragraph in `style` (its marked runs' when `marked`) at the current factor.
  [[nodiscard]] QFont fontOf(const ParagraphStyle& style, bool marked) const;

  // The pieces the text was cut into, and how many of them have been laid out so far.
  [[nodiscard]] int pieceCount() const { return static_cast<int>(pieces_.size()); }
  [[nodiscard]] int piecesLaidOut() const { return laidOut_; }
  // The height of the whole text as far as it is known (estimated where not yet laid out).
  [[nodiscard]] int contentHeight() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void applyScale() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Piece {
    int paragraph = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    bool first = true;    // the first piece of its paragraph carries its space and divider
    int estimate = 0;     // height of its lines as estimated from its length
    int textHeight = -1;  // exact height of its lines at the current width; -1: not laid out
    std::unique_ptr<QTextLayout> layout;
  };

  void cutIntoPieces();
  // Lays everything out anew when the width for the text changed.
  void followWidth();
  void estimateAll();
  [[nodiscard]] int textWidth() const;
  [[nodiscard]] int extraAbove(const Piece& piece) const;
  [[nodiscard]] int estimatedTextHeight(const Piece& piece) const;
  [[nodiscard]] int heightOf(const Piece& piece) const;
  // Lays the piece out when it is not; true when its height changed.
  bool layOut(int index);
  void forgetLayouts();
  void recomputeTops(int from = 0);
  void updateScrollRange();
  [[nodiscard]] int pieceAt(qint64 y) const;
  void placeWidgets();

  QList<Paragraph> paragraphs_;
  std::vector<Piece> pieces_;
  std::vector<qint64> tops_;  // top of each piece, and the total height last
  std::deque<int> cached_;    // pieces that hold a layout, oldest first
  int laidOutWidth_ = -1;
  int laidOut_ = 0;
  QMargins margins_{0, 0, 0, 0};
  kit::TextUnit unit_ = kit::TextUnit::sizeScale;
};

}  // namespace rododez::transactions
