#pragma once

#include "framework/route/navigator.h"
#include "shell/features/network_connectivity/network_connectivity_bloc.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace rododez::shell {

// The full page shown instead of the navigator while the dashboard is open and the connection
// is lost.
class NetworkDisconnectedView : public QWidget {
  Q_OBJECT

 public:
  NetworkDisconnectedView(QString noNetworkMessage, QColor primaryColor, QWidget* parent = nullptr);

  [[nodiscard]] const QString& message() const { return message_; }
  void setMessage(const QString& message);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
  QColor color_;
};

// Wraps the navigator: shows the offline view over the dashboard when the connection is lost,
// and runs `onDisconnected` (the no-network popup) when it is lost on the login or set-PIN screen.
// The offline view holds the keyboard while it stands in the navigator's place: no key reaches
// the routes it hides.
class NetworkConnectivityHandler : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    bridge::MasterEventListener* api = nullptr;
    QString noNetworkMessage;
    QColor primaryColor;
    std::function<bool()> isUserLoggedIn;
    std::function<bool()> isDashboardOpen;
    std::function<void()> onDisconnected;
  };

  NetworkConnectivityHandler(Options options, framework::Navigator* child,
                             QWidget* parent = nullptr);

  [[nodiscard]] bool showsOfflineView() const;
  [[nodiscard]] NetworkDisconnectedView* offlineView() const { return offline_; }
  [[nodiscard]] const QString& noNetworkMessage() const { return offline_->message(); }
  // The offline view's text (after a change of language).
  void setNoNetworkMessage(const QString& message) { offline_->setMessage(message); }
  [[nodiscard]] NetworkConnectivityBloc& bloc() { return *bloc_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onState(const NetworkConnectivityState& state);

  Options options_;
  framework::Navigator* child_;
  NetworkDisconnectedView* offline_;
  std::unique_ptr<NetworkConnectivityBloc> bloc_;
  platform::Subscription states_;
};

}  // namespace rododez::shell
