#include "shell/core/services/app_font.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace rododez::shell {

bool AppFont::install() {
  static const char* const kFaces[] = {"Inter-Regular.otf", "Inter-Medium.otf",
                                       "Inter-SemiBold.otf"};
  QString family;
  for (const char* face : kFaces) {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("%1/%2").arg(
        QLatin1String(kFontFolder), QLatin1String(face)));
    if (id < 0) return false;
    const auto families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    family = families.front();
  }
  QFont font(family);
  font.setStyleStrategy(QFont::PreferAntialias);
  QGuiApplication::setFont(font);
  return true;
}

bool AppFont::install(const std::optional<FontConfig>& fontConfig) {
  if (!fontConfig || fontConfig->enableLocalFont != true) return install();
  if (!fontConfig->fontFamily) {
    // No family named: the toolkit's own default.
    QGuiApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    return true;
  }
  if (!QFontDatabase::families().contains(*fontConfig->fontFamily, Qt::CaseInsensitive)) {
    qWarning().noquote() << "The configured font family" << *fontConfig->fontFamily
                         << "is not installed; using" << kFamily;
    (void)install();
    return false;
  }
  QFont font(*fontConfig->fontFamily);
  font.setStyleStrategy(QFont::PreferAntialias);
  QGuiApplication::setFont(font);
  return true;
}

QString AppFont::currentFamily() { return QGuiApplication::font().family(); }

}  // namespace rododez::shell
