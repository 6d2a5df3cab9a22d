/*
 * Shows a row for each user in the login screen's list, with a cross that asks for the user's
 * removal. The rows come from the login state machine and not from the editing one: a removal
 * changes the login list, the page hears the new state and builds all rows again. Both the close
 * icon and the done button lead to a fresh login route that carries the current list.
 */
#include "account/features/edit_user/ui/edit_user_page.h"

#include "account/features/internal/screen_layout.h"
#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/utils/wla_accessible_texts.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/route/routes.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>

namespace rododez::account {
namespace {

using internal::svgAsset;

QColor editUserBackground() { return shell::themeColor(&config::ColorConfig::backgroundColor); }

}  // namespace

EditUserPage::EditUserPage(PageContext context, QPointer<LoginBloc> loginBloc, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), loginBloc_(std::move(loginBloc)) {
  // A child of the page, so Qt deletes it with the page.
  bloc_ = new EditUserBloc(context_, context_.registry->get<RemoveUser>(), loginBloc_, this);
  QVBoxLayout* page = internal::pageColumn(this, editUserBackground());
  addHeader(page);
  addList(page);
  addDoneButton(page);
  // Builds the first rows without waiting for a login state, and only after addList has made the
  // column. Without a login state machine the list stays empty.
  rebuildList();
  if (loginBloc_) {
    loginStates_ = loginBloc_->listen([this](const login::LoginState&) { rebuildList(); });
  }
}

// The title and close, which leads back to the login screen.
void EditUserPage::addHeader(QVBoxLayout* page) {
  header_ = new kit::WlaHeader(
      {.showLeading = false,
       .trailingIcon = svgAsset(QStringLiteral("assets/commons/close_square.svg")),
       .onTrailingTap = [this] { close(); },
       .title = l10n::S::current().multipleAccountView_Header(),
       .backgroundColor = editUserBackground(),
       .trailingName = kit::wlaAccessibleText(kit::WlaAccessibleText::close)});
  page->addWidget(header_);
}

// The scrolled column the users' rows are put in (by `rebuildList`).
void EditUserPage::addList(QVBoxLayout* page) {
  auto* body = new internal::ScaledColumn(QMarginsF(10, 10, 10, 10));
  // Points into the column widget, which the scroll area owns once it has been set.
  list_ = body->column();
  auto* scroll = new QScrollArea;
  scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the frame
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(body);
  page->addWidget(scroll, 1);
}

void EditUserPage::addDoneButton(QVBoxLayout* page) {
  doneButton_ = new kit::WlaPrimaryButton(
      {.label = l10n::S::current().multipleAccountScreen_btnText(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .labelColor = QColor(Qt::white),
       .width = std::numeric_limits<double>::infinity(),
       .onTap = [this] { close(); },
       .clock = context_.clock});
  // Added beside the scroll area and not inside it, so the button stays in view however long the
  // list is.
  page->addWidget(new internal::ScreenFooter(doneButton_));
}

EditUserPage::~EditUserPage() {
  // The login state machine may outlive the page, and the listener captures the page.
  loginStates_.cancel();
  if (bloc_) bloc_->close();
}

// Hides QWidget::close: here it means leaving the route, not closing a window. The list is read
// before the routes are replaced, as the old login page may go with them.
void EditUserPage::close() {
  if (context_.router == nullptr) return;
  shell::LoginRouteArgs args;
  if (loginBloc_) args.usersList = loginBloc_->state().usersList;
  context_.router->replaceAll({shell::LoginRoute(args)});
}

void EditUserPage::rebuildList() {
  for (kit::WlaMenuItem* row : rows_) {
    list_->removeWidget(row);
    // Deleted later, not at once, since a rebuild may be running while the row still handles an
    // event.
    row->deleteLater();
  }
  // What is left in the layout is the stretch of the last build. takeAt hands it to the caller,
  // who must delete it; left in place, it would push the new rows down.
  rows_.clear();
  while (QLayoutItem* item = list_->takeAt(0)) delete item;
  if (loginBloc_) {
    const QString account = svgAsset(QStringLiteral("assets/commons/account.svg"));
    const QString cross = svgAsset(QStringLiteral("assets/multi_account_screen/cross.svg"));
    for (const auto& user : loginBloc_->state().usersList) {
      if (!user) continue;
      // The tap keeps its own copy of the ids, so it does not depend on the list entry.
      const bridge::UserIdModel model{user->userId, user->tenantId};
      auto* row = new kit::WlaMenuItem(
          {.leadingIcon = account,
           .title = user->userId,
           .trailingIcon = cross,
           .onTap = [this, model] { bloc_->add(edit_user::ShowRemoveUserPopupEvent{model}); },
           .showDivider = true,
           .trailingOnly = true});
      rows_.append(row);
      list_->addWidget(row);
    }
  }
  // Takes the spare height, so that a few rows stay together at the top.
  list_->addStretch(1);
}

}  // namespace rododez::account
