#include "shell/core/services/app_font.h"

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

}  // namespace rododez::shell
