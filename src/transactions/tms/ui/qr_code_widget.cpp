/*
 * Encodes a text as a QR symbol once, at construction, and paints it from the stored grid of
 * modules. The encoder turns the text into square rows of booleans and reports failure as an empty
 * grid with version 0. Painting only reads that grid and a change of scale only resizes the
 * widget, so neither encodes again.
 */
#include "transactions/tms/ui/qr_code_widget.h"

#include <qrencode.h>

#include <QPainter>

namespace rododez::transactions {

QRCodeWidget::QRCodeWidget(QString data, double size, QWidget* parent)
    : WlaScaled<QWidget>(parent), data_(std::move(data)), size_(size) {
  setAccessibleName(QStringLiteral("qr code"));
  modules_ = encode(data_, &version_);
  setFixedSize(sizeHint());
}

std::vector<std::vector<bool>> QRCodeWidget::encode(const QString& data, int* version) {
  std::vector<std::vector<bool>> modules;
  if (version != nullptr) *version = 0;
  // Every UTF-16 unit takes at least one byte; a longer text is refused without converting it.
  if (data.size() > kMaxBytes) return modules;
  const QByteArray bytes = data.toUtf8();
  // UTF-8 can be longer than the UTF-16 count checked above: 2000 Cyrillic letters pass there but
  // make 4000 bytes here.
  if (bytes.size() > kMaxBytes) return modules;
  QRcode* code =
      QRcode_encodeData(static_cast<int>(bytes.size()),
                        reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_L);
  if (code == nullptr) return modules;
  const auto width = static_cast<std::size_t>(code->width);
  modules.assign(width, std::vector<bool>(width, false));
  for (std::size_t y = 0; y < width; ++y) {
    // Only the lowest bit tells dark from light; the library keeps other flags about the module in
    // the higher bits.
    for (std::size_t x = 0; x < width; ++x) modules[y][x] = (code->data[y * width + x] & 1) != 0;
  }
  if (version != nullptr) *version = code->version;
  QRcode_free(code);
  return modules;
}

QSize QRCodeWidget::sizeHint() const {
  const int side = scaledInt(size_);
  return {side, side};
}

void QRCodeWidget::applyScale() { setFixedSize(sizeHint()); }

void QRCodeWidget::paintEvent(QPaintEvent*) {
  if (modules_.empty()) return;
  QPainter painter(this);
  const double margin = kMargin;
  const double side = std::min(width(), height()) - 2 * margin;
  if (side <= 0) return;
  const double module = side / static_cast<double>(modules_.size());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (std::size_t y = 0; y < modules_.size(); ++y) {
    for (std::size_t x = 0; x < modules_.size(); ++x) {
      if (!modules_[y][x]) continue;
      // Edges rounded outwards so neighbouring modules join without hairline gaps.
      const QRectF cell(margin + static_cast<double>(x) * module,
                        margin + static_cast<double>(y) * module, module, module);
      // At 220 pixels with 21 modules a side, the module at x = 1 spans 19.52 to 29.05 and is
      // drawn from 19 to 30.
      painter.drawRect(cell.toAlignedRect());
    }
  }
}

}  // namespace rododez::transactions
