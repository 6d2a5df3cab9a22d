#pragma once
// The control entry point reachable from other processes, for trying the program by hand: a local
// socket in the engine's storage folder that takes one JSON command per line and answers each with
// one JSON line. It is opened only when the environment variable below names the socket file, so
// an ordinary start of the program never listens on anything.

#include <QJsonObject>
#include <QString>
#include <functional>

namespace standin {

inline constexpr const char* kControlSocketVariable = "RODODEZ_STANDIN_CONTROL_SOCKET";

using ControlHandler = std::function<QJsonObject(const QJsonObject&)>;

// Called at every engine start with the folder text the program handed over. Listens (or moves the
// socket) when the variable names a plain file name and the folder resolves; otherwise closes any
// socket it had. Only processes of the same user are answered.
void updateControlSocket(const QString& storageFolderText, ControlHandler handler);

// The reply to one line of text: the handler's answer, or an error for a line that is not a JSON
// object.
QByteArray controlSocketReply(const QByteArray& line, const ControlHandler& handler);

}  // namespace standin
