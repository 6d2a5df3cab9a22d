#include "idp/headless_v2/ui/username_field_view.h"

#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/ui/field_view_parts.h"
#include "idp/headless_v2/ui/idp_icons.h"
#include "kit/utils/wla_accessible_texts.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

namespace rododez::idp::field_view {

namespace {

// Whether the user list is open, and who shows it. One switch for the whole program rather than
// one per screen: the list is opened from the user-name field, but the form screen and its menu
// button close it without holding the field's view (views are built anew for every form the
// server sends), and only one form screen shows at a time.
class UserListSwitch {
 public:
  static UserListSwitch& instance() {
    static UserListSwitch theSwitch;
    return theSwitch;
  }

  [[nodiscard]] bool isOpen() const { return open_; }

  void setOpen(bool open) {
    if (open_ == open) return;
    open_ = open;
    // An observer may open or close the list again, or go, while it is told.
    std::vector<std::function<void(bool)>> told;
    for (const auto& [id, observer] : observers_) told.push_back(observer);
    for (const auto& observer : told) observer(open);
  }

  [[nodiscard]] platform::Subscription watch(std::function<void(bool)> observer) {
    const int id = nextId_++;
    observers_.emplace(id, std::move(observer));
    return platform::Subscription([this, id] { observers_.erase(id); });
  }

 private:
  bool open_ = false;
  int nextId_ = 0;
  std::map<int, std::function<void(bool)>> observers_;
};

class UsernameDropdown : public QWidget {
 public:
  UsernameDropdown(std::shared_ptr<FieldWidget> control, const FieldViewContext& context,
                   QWidget* parent)
      : QWidget(parent), control_(std::move(control)), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* label = addLabel(layout);
    addField(layout, label);
    listShown_ =
        UserListSwitch::instance().watch([guard = QPointer<UsernameDropdown>(this)](bool open) {
          if (guard) guard->onFlag(open);
        });
    if (context_.driver != nullptr && control_->index() == context_.focusIndex) {
      // The chosen user is shown already: the focus goes on to what is typed next (the PIN).
      new IdleWatch(context_.driver, this, [this, form = QPointer<QWidget>(context_.form)] {
        focusNextInForm(field_, this, form);
      });
    }
  }

  ~UsernameDropdown() override {
    listShown_.cancel();
    delete list_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == field_ && event->type() == QEvent::MouseButtonRelease) {
      setUserListOpen(!userListOpen());
      return true;
    }
    // By keyboard the field opens and closes the list as a tap does.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
          key == Qt::Key_Down) {
        setUserListOpen(!userListOpen());
        return true;
      }
      if (key == Qt::Key_Escape && userListOpen()) {
        setUserListOpen(false);
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  // The field's name above it, or only a lead when it has none; returns the label, if any.
  QLabel* addLabel(QVBoxLayout* layout) {
    const QString name = nameText(control_->field());
    if (name.isEmpty()) {
      layout->addSpacing(kUnlabelledLead);
      return nullptr;
    }
    QLabel* label = makeFieldLabel(name);
    layout->addWidget(label);
    layout->addSpacing(kLabelGap);
    return label;
  }

  // The chosen user, read-only, with the arrow that opens the list of users.
  void addField(QVBoxLayout* layout, QLabel* label) {
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("UsernameField"));
    field_->setReadOnly(true);
    field_->setText(control_->text());
    // Without a label the field is read by the chosen user, as the list shows it.
    nameAfterLabel(field_, label, control_->text());
    styleInput(field_, kInputHeight);
    auto* expand =
        field_->addAction(svgIcon(icons::expand(), primaryColor()), QLineEdit::TrailingPosition);
    makeIconReachable(expand, kit::wlaAccessibleText(kit::WlaAccessibleText::show));
    QObject::connect(expand, &QAction::triggered, field_, [] { setUserListOpen(!userListOpen()); });
    field_->installEventFilter(this);
    layout->addWidget(field_);
  }

  void onFlag(bool open) {
    if (!isVisible()) return;
    if (open && list_ == nullptr) {
      showList();
    } else if (!open && list_ != nullptr) {
      // The focus was in the list: it goes back to the field rather than nowhere.
      if (list_->isAncestorOf(QApplication::focusWidget())) field_->setFocus(Qt::OtherFocusReason);
      // Closed from one of its own rows: it goes once that tap is over.
      list_->hide();
      list_->deleteLater();
      list_ = nullptr;
    }
  }

  void showList() {
    QWidget* window = this->window();
    list_ = new QFrame(window);
    list_->setObjectName(QStringLiteral("UserList"));
    list_->setStyleSheet(QStringLiteral(
        "QFrame#UserList { background: white; border: 1px solid #D5DBDA; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    auto* users = new QWidget;
    auto* userColumn = new QVBoxLayout(users);
    userColumn->setContentsMargins(0, 0, 0, 0);
    const QStringList emails =
        context_.driver != nullptr ? context_.driver->users() : QStringList{};
    const QString current =
        context_.driver != nullptr ? context_.driver->userEmail().value_or(QString()) : QString();
    QPushButton* chosen = nullptr;  // the row of the chosen user, else the first
    for (const QString& email : emails) {
      auto* row = makeTextButton(
          email + (email == current ? QStringLiteral("  ✓") : QString()), [this, email] {
            if (context_.driver != nullptr && context_.driver->onUserPicked()) {
              context_.driver->onUserPicked()(email);
            }
            setUserListOpen(false);
          });
      row->setObjectName(QStringLiteral("UserRow"));
      if (chosen == nullptr || email == current) chosen = row;
      row->setIcon(svgIcon(icons::person(), QColor(0xFF232935), 18));
      row->setStyleSheet(row->styleSheet() +
                         QStringLiteral("QPushButton { text-align: left; color: #232935; }"));
      userColumn->addWidget(row);
    }
    if (emails.size() > 3) {
      auto* scroll = new QScrollArea;
      scroll->setObjectName(QStringLiteral("UserListScroll"));
      scroll->setFocusPolicy(Qt::NoFocus);  // the rows inside are the stops
      scroll->setWidget(users);
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setFixedHeight(180);
      column->addWidget(scroll);
    } else {
      column->addWidget(users);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* add = makeTextButton(QStringLiteral("Add new user"), [this] {
      if (context_.driver != nullptr && context_.driver->onAddUser())
        context_.driver->onAddUser()();
      setUserListOpen(false);
    });
    add->setObjectName(QStringLiteral("AddUserRow"));
    add->setIcon(svgIcon(icons::plus(), primaryColor(), 18));
    column->addWidget(add, 0, Qt::AlignLeft);
    auto* remove = makeTextButton(QStringLiteral("Remove User"), [this] {
      if (context_.driver != nullptr && context_.driver->onRemoveUserTap())
        context_.driver->onRemoveUserTap()();
      setUserListOpen(false);
    });
    remove->setObjectName(QStringLiteral("RemoveUserRow"));
    remove->setIcon(svgIcon(icons::edit(), primaryColor(), 18));
    column->addWidget(remove, 0, Qt::AlignLeft);
    const QPoint below = field_->mapTo(window, QPoint(0, field_->height() + 5));
    const int width = static_cast<int>(window->width() * 0.85);
    list_->setFixedWidth(width);
    list_->adjustSize();
    list_->resize(width, std::min(list_->sizeHint().height(), 250));
    list_->move(std::max(0, (window->width() - width) / 2), below.y());
    list_->raise();
    list_->show();
    // Opened from the keyboard (the field or its opener holds the focus), the focus moves into the
    // list, onto the chosen user, as in the kit's user list: the list lies over the window, outside
    // the screen whose controls Tab walks.
    const QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && (focused == field_ || field_->isAncestorOf(focused))) {
      (chosen != nullptr ? chosen : add)->setFocus(Qt::OtherFocusReason);
    }
  }

  std::shared_ptr<FieldWidget> control_;
  FieldViewContext context_;
  QLineEdit* field_ = nullptr;
  QPointer<QFrame> list_;
  platform::Subscription listShown_;
};

}  // namespace

QWidget* makeUsernameView(std::shared_ptr<FieldWidget> control, const FieldViewContext& context,
                          QWidget* parent) {
  return new UsernameDropdown(std::move(control), context, parent);
}

}  // namespace rododez::idp::field_view

namespace rododez::idp {

bool userListOpen() { return field_view::UserListSwitch::instance().isOpen(); }

void setUserListOpen(bool open) { field_view::UserListSwitch::instance().setOpen(open); }

}  // namespace rododez::idp
