#include "shell/core/services/app_font.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>
#include <optional>

namespace rododez::shell {
namespace {

// The application family: the system's own when the platform's font list has it (the faces come
// from the system's font package, so adding them again would only register and hold each face a
// second time), else the faces loaded from the package's folder; nothing when they cannot be.
std::optional<QString> loadFaces() {
  if (QFontDatabase::families().contains(QLatin1String(AppFont::kFamily))) {
    return QString::fromLatin1(AppFont::kFamily);
  }
  static const char* const kFaces[] = {"Inter-Regular.otf", "Inter-Medium.otf",
                                       "Inter-SemiBold.otf"};
  QString family;
  for (const char* face : kFaces) {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("%1/%2").arg(QLatin1String(AppFont::kFontFolder), QLatin1String(face)));
    if (id < 0) return std::nullopt;
    const auto families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return std::nullopt;
    family = families.front();
  }
  return family;
}

// Reading the platform's font configuration (fontconfig parses a few dozen files) and loading the
// faces take several milliseconds before the splash screen's first frame can be drawn; they run
// on a worker thread while start-up reads the archive and the configuration. The font database
// may be used from any thread once the application object exists.
struct BackgroundFontLoad {
  std::mutex mutex;
  std::optional<std::promise<bool>> applicationReady;  // true: the faces may be loaded
  std::future<std::optional<QString>> faces;
};

BackgroundFontLoad& backgroundFontLoad() {
  static BackgroundFontLoad state;
  return state;
}

void settleApplicationReady(bool ready) {
  BackgroundFontLoad& state = backgroundFontLoad();
  const std::lock_guard lock(state.mutex);
  if (!state.applicationReady) return;
  state.applicationReady->set_value(ready);
  state.applicationReady.reset();
}

std::optional<QString> preparedOrLoadedFaces() {
  BackgroundFontLoad& state = backgroundFontLoad();
  if (!state.faces.valid()) return loadFaces();
  settleApplicationReady(true);
  return state.faces.get();
}

}  // namespace

void AppFont::prepare() {
  BackgroundFontLoad& state = backgroundFontLoad();
  const std::lock_guard lock(state.mutex);
  if (state.faces.valid()) return;
  std::promise<bool> ready;
  std::future<bool> readyLater = ready.get_future();
  state.applicationReady = std::move(ready);
  state.faces = std::async(std::launch::async, [readyLater = std::move(readyLater)]() mutable {
    FcInit();
    if (!readyLater.get()) return std::optional<QString>();
    auto family = loadFaces();
    // The family list (again after added faces), so that the first text laid out on the user
    // interface thread finds it ready.
    (void)QFontDatabase::families();
    return family;
  });
}

void AppFont::applicationReady() { settleApplicationReady(true); }

void AppFont::waitForPreparation() {
  settleApplicationReady(false);
  BackgroundFontLoad& state = backgroundFontLoad();
  if (state.faces.valid()) state.faces.wait();
}

bool AppFont::install() {
  const std::optional<QString> family = preparedOrLoadedFaces();
  if (!family) return false;
  QFont font(*family);
  font.setStyleStrategy(QFont::PreferAntialias);
  QGuiApplication::setFont(font);
  return true;
}

bool AppFont::install(const std::optional<config::FontConfig>& fontConfig) {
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
