/*
 * Shows the enrolled accounts in a bottom sheet and removes the one the user picks and confirms. A
 * row's icon leads to requestRemoval, which asks in a dialog, and the dialog's Remove action
 * starts the coroutine that calls the engine. Once the engine has answered without an error, the
 * coroutine asks the app's bloc to restart the SDK. The states of that bloc come back through
 * onState, which swaps the list for a spinner or closes the sheet. The liveness watches guard the
 * dialog action and the coroutine, since both can outlast the sheet.
 */
#include "idp/features/home/ui/edit_users_list_bottom_sheet.h"

#include "config/color_config.h"
#include "framework/route/navigator.h"
#include "idp/features/home/ui/idp_dialogs.h"
#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/ui/idp_icons.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_font.h"
#include "shell/core/extensions/outside_text.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/features/settings_sheet/bottom_sheet_route.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rododez::idp {

EditUsersListBottomSheet::EditUsersListBottomSheet(QList<shell::UserDetailsPtr> users,
                                                   PageContext dependencies, QWidget* parent)
    : QWidget(parent), users_(std::move(users)), deps_(std::move(dependencies)) {
  setObjectName(QStringLiteral("EditUsersListBottomSheet"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, shell::themeColor(&config::ColorConfig::backgroundColor));
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addSpacing(30);
  // Creates list_, listBox_ and spinner_, so it must run before rebuild() and onState(), which use
  // them unchecked.
  addUserList(column);
  column->addWidget(buildFooter());

  rebuild();
  if (deps_.appInitBloc) {
    // The current state is applied by hand first, so the sheet starts out right without waiting
    // for the next change.
    onState(deps_.appInitBloc->state());
    states_ =
        deps_.appInitBloc->listen([this](const shell::AppInitState& state) { onState(state); });
  }
}

// The title, centred, with the close button at the right.
QWidget* EditUsersListBottomSheet::buildHeader() {
  auto* header = new QWidget;
  header->setFixedHeight(52);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 0, 16, 0);
  // Offsets the close button on the other side, so the stretched title sits nearer the middle of
  // the sheet.
  headerRow->addSpacing(24);
  auto* title = new QLabel(QStringLiteral("Remove user"));
  title->setObjectName(QStringLiteral("SheetTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(kit::wlaFont(20, 600));
  title->setAlignment(Qt::AlignCenter);
  headerRow->addWidget(title, 1);
  auto* close = new kit::WlaIconButton(
      {.svg = icons::close(),
       .tint = shell::themeColor(&config::ColorConfig::primaryColor),
       .onTap = [this] { this->close(); },
       .accessibleName = kit::wlaAccessibleText(kit::WlaAccessibleText::close)});
  close->setObjectName(QStringLiteral("SheetClose"));
  headerRow->addWidget(close);
  return header;
}

// The users' rows (filled by rebuild()), and the spinner shown in their place while the engine
// restarts.
void EditUsersListBottomSheet::addUserList(QVBoxLayout* column) {
  listBox_ = new QWidget;
  list_ = new QVBoxLayout(listBox_);
  list_->setContentsMargins(20, 0, 20, 0);
  list_->setSpacing(0);
  column->addWidget(listBox_);
  spinner_ =
      new kit::CircularSpinner({.color = shell::themeColor(&config::ColorConfig::primaryColor)});
  column->addWidget(spinner_, 0, Qt::AlignCenter);
  column->addStretch();
}

// A bar with the button that closes the sheet.
QWidget* EditUsersListBottomSheet::buildFooter() {
  auto* footer = new QFrame;
  footer->setObjectName(QStringLiteral("EditUsersListFooter"));
  // Selecting by object name keeps the top border off any other frame inside the footer.
  footer->setStyleSheet(
      QStringLiteral("QFrame#EditUsersListFooter { border-top: 1px solid #C9D1CF; }"));
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(20, 10, 20, 10);
  auto* done = new QPushButton(QStringLiteral("Done"));
  done->setObjectName(QStringLiteral("DoneButton"));
  done->setFixedHeight(44);
  done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                     "border-radius: 8px; font-weight: 600; }")
                          .arg(shell::themeColor(&config::ColorConfig::primaryColor).name()));
  // Its focus ring in white inside the fill, as the form's filled buttons show theirs.
  kit::makeAccessibleButton(
      done, {.name = done->text(), .ringColor = [] { return QColor(Qt::white); }, .ringInset = 3});
  QObject::connect(done, &QPushButton::clicked, this, [this] { this->close(); });
  footerRow->addWidget(done);
  return footer;
}

// The listener captures a bare this, so the subscription has to end with the sheet.
EditUsersListBottomSheet::~EditUsersListBottomSheet() { states_.cancel(); }

QWidget* EditUsersListBottomSheet::show(QList<shell::UserDetailsPtr> users,
                                        PageContext dependencies) {
  if (dependencies.navigator == nullptr) return nullptr;
  // Bound before dependencies is moved from. It refers to the navigator itself, not to the
  // parameter, so it stays valid after the move.
  framework::Navigator& navigator = *dependencies.navigator;
  auto* sheet = new EditUsersListBottomSheet(std::move(users), std::move(dependencies));
  return shell::BottomSheetRoute::show(navigator, sheet);
}

// Closes through the route that holds the sheet; when none is found, nothing happens.
void EditUsersListBottomSheet::close() {
  if (auto* route = shell::BottomSheetRoute::of(this)) route->close();
}

// The list and the spinner are never shown together: the three settled states show the list, and
// every other state shows the spinner.
void EditUsersListBottomSheet::onState(const shell::AppInitState& state) {
  const bool listed = std::holds_alternative<shell::LoggedIn>(state) ||
                      std::holds_alternative<shell::LoginRequired>(state) ||
                      std::holds_alternative<shell::ActivationRequired>(state);
  listBox_->setVisible(listed);
  spinner_->setVisible(!listed);
  // No enrolled account left: the sheet has nothing to offer.
  if (std::holds_alternative<shell::ActivationRequired>(state)) close();
}

void EditUsersListBottomSheet::rebuild() {
  // takeAt hands over the layout item but does not delete the widget it holds, so both are deleted
  // here. A user takes up two items, the row and its divider: three users make six.
  while (QLayoutItem* item = list_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Each remove icon captures its row index, which stays right only because all rows are rebuilt
  // after users_ changes. With users A, B and C, removing A moves B to row 0 and C to row 1.
  for (int row = 0; row < users_.size(); ++row) {
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("MenuItem"));
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(0, 8, 0, 8);
    auto* person =
        new kit::WlaIconButton({.svg = icons::person(),
                                .tint = shell::themeColor(&config::ColorConfig::primaryColor),
                                .height = 22,
                                .width = 22});
    kit::makeAccessiblePart(person);  // a picture beside the user's e-mail
    line->addWidget(person);
    // Bidirectional control characters are stripped so that they cannot change the order in which
    // the address is displayed. The plain text format below keeps markup in it from being
    // rendered.
    auto* email = new QLabel(shell::withoutBidiControls(users_[row]->email));
    email->setTextFormat(Qt::PlainText);
    email->setObjectName(QStringLiteral("UserEmail"));
    email->setFont(kit::wlaFont(12.5, 400));
    line->addWidget(email, 1);
    // Read as the sheet's title and the user it removes.
    auto* remove = new kit::WlaIconButton(
        {.svg = icons::trash(),
         .tint = shell::themeColor(&config::ColorConfig::primaryColor),
         .height = 22,
         .width = 22,
         .onTap = [this, row] { requestRemoval(row); },
         .accessibleName = QStringLiteral("Remove user ") + users_[row]->email});
    remove->setObjectName(QStringLiteral("DeleteUser"));
    line->addWidget(remove);
    list_->addWidget(item);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #D5DBDA;"));
    list_->addWidget(divider);
  }
}

void EditUsersListBottomSheet::requestRemoval(int row) {
  // A stale or out-of-range row, a missing navigator or a removal already running makes the
  // request do nothing.
  if (row < 0 || row >= users_.size() || deps_.navigator == nullptr || !removal_.isOpen()) return;
  // The dialog's action holds the user rather than the row, since the list may change while the
  // dialog is open and the index could then mean another account.
  const shell::UserDetailsPtr user = users_[row];
  const platform::Liveness::Watch alive = liveness_.watch();
  showIdpDialog(*deps_.navigator, QStringLiteral("Remove Account?"),
                QStringLiteral("Are you sure you want to remove this account?"),
                {DialogAction{QStringLiteral("Remove"),
                              [this, alive, user] {
                                if (alive.alive()) (void)remove(user);
                              }},
                 DialogAction{QStringLiteral("Cancel"), {}}});
}

QCoro::Task<void> EditUsersListBottomSheet::remove(shell::UserDetailsPtr user) {
  // Checked again because time has passed since the dialog opened. The list is tested first, so a
  // user no longer listed returns before begin() and does not take up the single removal slot.
  if (!users_.contains(user) || !removal_.begin()) co_return;
  const platform::Liveness::Watch alive = liveness_.watch();
  // Local copies, because the code after the await may run when the sheet and its deps_ are gone.
  auto repo = deps_.repo;
  auto appInitBloc = deps_.appInitBloc;
  auto task = repo->removeUser(user->tenantId, user->userId);
  const auto removed = co_await task;
  // Reopened before the result is examined, so a removal can be tried again after an engine error
  // too.
  if (alive.alive()) removal_.reopen();
  // An engine error ends the handling: the list stays and nothing restarts.
  if (!removed) co_return;
  // When the engine answers false, the row stays, yet the restart below is still requested.
  if (alive.alive() && *removed) {
    users_.removeAll(user);
    rebuild();
  }
  // Outside the liveness check on purpose of order: closing the sheet during the removal does not
  // hold back the restart.
  if (appInitBloc) appInitBloc->add(shell::RestartAppSdk{});
}

}  // namespace rododez::idp
