#pragma once

#include "framework/bloc/single_submission.h"
#include "idp/features/home/ui/page_context.h"
#include "platform/liveness.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace rododez::idp {

// The sheet that lists the enrolled accounts for removal, opened from the login screen's user list.
class EditUsersListBottomSheet : public QWidget {
  Q_OBJECT

 public:
  EditUsersListBottomSheet(QList<shell::UserDetailsPtr> users, PageContext dependencies,
                           QWidget* parent = nullptr);
  ~EditUsersListBottomSheet() override;

  // Shows a fresh sheet as a modal bottom sheet.
  static QWidget* show(QList<shell::UserDetailsPtr> users, PageContext dependencies);

  [[nodiscard]] const QList<shell::UserDetailsPtr>& users() const { return users_; }
  // Runs what a row's delete icon runs.
  void requestRemoval(int row);

 private:
  QWidget* buildHeader();
  void addUserList(QVBoxLayout* column);
  QWidget* buildFooter();
  void onState(const shell::AppInitState& state);
  void rebuild();
  void close();
  QCoro::Task<void> remove(shell::UserDetailsPtr user);

  QList<shell::UserDetailsPtr> users_;
  PageContext deps_;
  QVBoxLayout* list_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* listBox_ = nullptr;
  platform::Subscription states_;
  // One removal at a time: its row's icon and the popup's Remove send nothing more meanwhile.
  framework::SingleSubmission removal_;
  platform::Liveness liveness_;
};

}  // namespace rododez::idp
