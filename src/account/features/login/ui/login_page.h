#pragma once

#include "account/core/page_context.h"
#include "account/features/login/state_management/login_bloc.h"
#include "platform/broadcast.h"
#include "shell/route/routes.h"

#include <QPointer>
#include <QWidget>

namespace rododez::kit {
class WlaHeader;
class WlaPrimaryButton;
class WlaPrimaryTextLink;
class WlaSecureTextFieldWrapper;
class WlaUsernameDropdown;
}  // namespace rododez::kit

namespace rododez::account {

// The login screen of the management-server variant: the enrolled users in a dropdown, the PIN
// field, the forgotten-PIN link and the login button, over a LoginBloc that lives as long as
// the page.
class LoginPage : public QWidget {
  Q_OBJECT

 public:
  // `usersList` must not be empty. The LoginWithPin use case is looked up in the context's
  // registry.
  LoginPage(PageContext context, QList<shell::UserDetailsPtr> usersList, QWidget* parent = nullptr);
  ~LoginPage() override;

  [[nodiscard]] LoginBloc& bloc() { return *bloc_; }
  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  [[nodiscard]] kit::WlaUsernameDropdown* usernameDropdown() const { return dropdown_; }
  [[nodiscard]] kit::WlaSecureTextFieldWrapper* pinField() const { return pinField_; }
  [[nodiscard]] kit::WlaPrimaryButton* loginButton() const { return loginButton_; }
  [[nodiscard]] kit::WlaPrimaryTextLink* forgotPinLink() const { return forgotPin_; }
  [[nodiscard]] QWidget* updateNecessaryWarning() const { return warning_; }

  // The logo for a platform locale name ("it_CH" gives the Italian logo).
  static QString logoPathFor(const QString& localeName);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The column below the header, with margins and gaps that follow the size scale.
  class Body;

  QWidget* buildHeader();
  void addUserSection(Body& body, const QList<shell::UserDetailsPtr>& usersList);
  void addPinSection(Body& body);
  void addLoginSection(Body& body);
  // Where the header and the user list lead.
  void openSettings();
  void pickUser(const QString& name);
  void onListAction(int index);
  void onState(const login::LoginState& state);
  void login();
  void dismissInputs();

  PageContext context_;
  QPointer<LoginBloc> bloc_;
  platform::Subscription states_;
  kit::WlaHeader* header_ = nullptr;
  kit::WlaUsernameDropdown* dropdown_ = nullptr;
  kit::WlaSecureTextFieldWrapper* pinField_ = nullptr;
  QWidget* warning_ = nullptr;
  kit::WlaPrimaryTextLink* forgotPin_ = nullptr;
  kit::WlaPrimaryButton* loginButton_ = nullptr;
};

}  // namespace rododez::account
