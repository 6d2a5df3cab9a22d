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
    : QLabel(parent),
      params_(std::move(params)),
      startedAt_(clock().now()),
      remaining_(params_.seconds) {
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

const platform::Clock& CustomCountdown::clock() const {
  return params_.clock != nullptr ? *params_.clock : platform::Clock::system();
}

void CustomCountdown::schedule() {
  // The next whole second from the start, however late the last step ran.
  const platform::Clock::TimePoint next =
      startedAt_ + std::chrono::seconds(params_.seconds - remaining_ + 1);
  const platform::Liveness::Watch alive = liveness_.watch();
  clock().runAfter(next - clock().now(), [this, alive] {
    if (alive.alive()) tick();
  });
}

void CustomCountdown::tick() {
  if (finished_) return;
  // Read from the clock: a step that ran late skips the seconds that passed meanwhile.
  const auto elapsed = std::chrono::floor<std::chrono::seconds>(clock().now() - startedAt_).count();
  if (elapsed <= params_.seconds) {
    remaining_ = params_.seconds - static_cast<int>(elapsed);
    show(remaining_);
    schedule();
    return;
  }
  if (remaining_ != 0) {
    remaining_ = 0;
    show(0);
  }
  finished_ = true;
  if (params_.onFinished) params_.onFinished();
}

}  // namespace rododez::idp
