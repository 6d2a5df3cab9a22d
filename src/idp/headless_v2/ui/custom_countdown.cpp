#include "idp/headless_v2/ui/custom_countdown.h"

#include <QTimer>

#include <chrono>

namespace rododez::idp {

QString formatRemaining(int seconds) {
  seconds = std::max(0, seconds);
  const int days = seconds / 86400;
  const int hours = (seconds % 86400) / 3600;
  const int minutes = (seconds % 3600) / 60;
  const int secs = seconds % 60;
  QStringList parts;
  if (days != 0) parts.append(QString::number(days));
  if (!parts.isEmpty() || hours != 0) parts.append(QString::number(hours));
  parts.append(!parts.isEmpty() || minutes != 0 ? QString::number(minutes) : QStringLiteral("0"));
  parts.append(QStringLiteral("%1").arg(secs, 2, 10, QLatin1Char('0')));
  return parts.join(QLatin1Char(':'));
}

CustomCountdown::CustomCountdown(Params params, QWidget* parent)
    : QLabel(parent), params_(std::move(params)), remaining_(params_.seconds) {
  setObjectName(QStringLiteral("CustomCountdown") + params_.timerName);
  // What it shows comes from the server's texts.
  setTextFormat(Qt::PlainText);
  if (remaining_ < 1) {
    show(0);
    finished_ = true;
    // Runs once the control is in place, so the callback may change what holds it.
    const platform::Liveness::Watch alive = liveness_.watch();
    QTimer::singleShot(0, this, [this, alive] {
      if (alive.alive() && params_.onFinished) params_.onFinished();
    });
    return;
  }
  show(remaining_);
  schedule();
}

CustomCountdown::~CustomCountdown() = default;

void CustomCountdown::show(int seconds) {
  setText(params_.builder ? params_.builder(std::max(0, seconds)) : QString());
}

void CustomCountdown::schedule() {
  const platform::Clock& clock =
      params_.clock != nullptr ? *params_.clock : platform::Clock::system();
  const platform::Liveness::Watch alive = liveness_.watch();
  clock.runAfter(std::chrono::seconds(1), [this, alive] {
    if (alive.alive()) tick();
  });
}

void CustomCountdown::tick() {
  if (finished_) return;
  if (remaining_ > 0) {
    --remaining_;
    show(remaining_);
    schedule();
    return;
  }
  finished_ = true;
  if (params_.onFinished) params_.onFinished();
}

}  // namespace rododez::idp
