/*
 * Declares a widget that shows one row per entry of a list, between a header and a done button. It
 * holds the login state machine and its own removal state machine through QPointer, so either may
 * be destroyed first and then reads as null.
 */
#pragma once

#include "account/core/page_context.h"
#include "account/features/edit_user/state_management/edit_user_bloc.h"
#include "platform/broadcast.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace rododez::kit {
class WlaHeader;
class WlaMenuItem;
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::account {

// The enrolled users, each with a control that removes it after a confirmation.
class EditUserPage : public QWidget {
  Q_OBJECT

 public:
  EditUserPage(PageContext context, QPointer<LoginBloc> loginBloc, QWidget* parent = nullptr);
  ~EditUserPage() override;

  // Dereferences the weak pointer untested: call it only while the state machine exists.
  [[nodiscard]] EditUserBloc& bloc() { return *bloc_; }
  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  // A reference to the live member, not a snapshot: copy the list to keep it across a change.
  [[nodiscard]] const QList<kit::WlaMenuItem*>& rows() const { return rows_; }
  [[nodiscard]] kit::WlaPrimaryButton* doneButton() const { return doneButton_; }

 private:
  void addHeader(QVBoxLayout* page);
  void addList(QVBoxLayout* page);
  void addDoneButton(QVBoxLayout* page);
  void rebuildList();
  void close();

  PageContext context_;
  QPointer<LoginBloc> loginBloc_;
  QPointer<EditUserBloc> bloc_;
  platform::Subscription loginStates_;
  kit::WlaHeader* header_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QList<kit::WlaMenuItem*> rows_;
  kit::WlaPrimaryButton* doneButton_ = nullptr;
};

}  // namespace rododez::account
