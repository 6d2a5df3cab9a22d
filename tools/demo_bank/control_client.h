#pragma once
// Talks to the control socket of a running program's stand-in engine: one JSON command, one JSON
// answer, over a connection of its own (so any thread may call it).

#include <QJsonObject>
#include <QString>
#include <expected>

namespace rododez::demo {

// The socket's file name inside the engine's storage folder; the demo run sets the stand-in's
// variable to it.
inline constexpr auto kControlSocketName = "standin_control.sock";

// The engine's storage folder name the demo archive configures for a variant.
QString demoStorageName(const QString& variant);
// "<data folder>/<storage name>/standin_control.sock"
QString controlSocketPath(const QString& variant);
// "<data folder>/<storage name>.lock": held by a demo run (./scripts/run) and what it starts.
QString runLockPath(const QString& variant);

// The answer, or why there is none (no program listening, no answer in time).
std::expected<QJsonObject, QString> sendControl(const QString& socketPath,
                                                const QJsonObject& command);

}  // namespace rododez::demo
