/*
 * Shows the chosen user name in a tappable field that cannot be edited, and opens a panel under it
 * with the users and two actions. One static flag says whether the list is open: taps, keys and
 * row choices set that flag, and the dropdown's listener then builds or removes the panel. The
 * panel is built anew for each opening from the current parameters, as a child of the window, so
 * it can lie over the content around the field. The field's text is the record of the chosen user;
 * the tick, the first focus and the spoken name derive from it.
 */
#include "kit/inputs/wla_username_dropdown.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kit/images/wla_svg_image.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_colors.h"

namespace rododez::kit {
namespace {

constexpr double kPanelWidthShare = 0.9;
constexpr int kPanelOffset = 5;
constexpr double kPanelRadius = 10;
constexpr double kPanelMaxHeight = 250;
constexpr double kUserListMaxHeight = 180;
constexpr double kUserListTopPadding = 5;
constexpr int kDividerHeight = 10;
constexpr double kActionListMaxHeight = 75;
constexpr int kScrollFreeUsers = 3;
constexpr double kChevronSize = 22;
constexpr double kNameSize = 15;
constexpr double kUserRowPadding = 8;
constexpr double kActionRowPadding = 5;
constexpr double kUserIconSize = 28;
constexpr double kRowIconSize = 24;  // the action icons and the tick
constexpr double kIconGap = 10;      // between a row's icon and its text
constexpr double kShadowBlur = 6;
constexpr double kShadowOffset = 1;
constexpr int kShadowAlpha = 90;

const char* const kChevronSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M7 9.5l5-5 5 5"/><path d="M7 14.5l5 5 5-5"/></svg>)";
const char* const kCheckSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#000" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg>)";

// A tappable row with a light touch feedback. By keyboard: Space or Enter chooses it, the arrow
// keys move between the rows and Escape closes the list.
class TapRow : public WlaScaled<QWidget> {
 public:
  TapRow(std::function<void()> onTap, QAccessible::Role role, const QString& name, QWidget* parent)
      : WlaScaled<QWidget>(parent), onTap_(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    makeAccessibleControl(this, {.role = role, .name = name, .activate = [this] {
                                   if (onTap_) onTap_();
                                 }});
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return WlaScaled<QWidget>::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    if (!pressed_ && !underMouse()) return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, pressed_ ? 0x1F : 0x0A));
  }
  void mousePressEvent(QMouseEvent* event) override {
    // The base handler is not called, so the press stays accepted and the release comes to this
    // row. A press of another button clears the mark and so cancels a tap in progress.
    pressed_ = event->button() == Qt::LeftButton;
    update();
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Down: focusNextPrevChild(true); return;
      case Qt::Key_Up: focusNextPrevChild(false); return;
      case Qt::Key_Escape: WlaUsernameDropdown::showDialog().setValue(false); return;
      default: WlaScaled<QWidget>::keyPressEvent(event);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool tapped =
        std::exchange(pressed_, false) && rect().contains(event->position().toPoint());
    update();
    if (tapped && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
  bool pressed_ = false;
};

QHBoxLayout* rowLayout(QWidget* row, int padding, int gap) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(gap);
  return layout;
}

}  // namespace

// The list panel, laid over the window's content under the field.
class WlaUsernameDropdown::Panel : public WlaScaled<QWidget> {
 public:
  Panel(WlaUsernameDropdown* owner, QWidget* window) : WlaScaled<QWidget>(window), owner_(owner) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildUserList());
    column->addWidget(buildDivider());
    column->addWidget(buildActions());
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(kShadowBlur);
    shadow->setOffset(0, kShadowOffset);
    shadow->setColor(QColor(0, 0, 0, kShadowAlpha));
    setGraphicsEffect(shadow);
  }

  [[nodiscard]] QScrollArea* users() const { return users_; }

  // Places the panel in the window's coordinates, 5 pixels below the field and level with its left
  // edge. The width is a share of the window, not of the field: a window 400 wide gives 360. The
  // height is what the layout asks for, up to 250 times the scale.
  void place() {
    QWidget* field = owner_->field_;
    const QPoint topLeft = field->mapTo(parentWidget(), QPoint(0, field->height() + kPanelOffset));
    const int width = qRound(kPanelWidthShare * parentWidget()->width());
    const int height = qMin(layout()->sizeHint().height(), qRound(kPanelMaxHeight * scale()));
    setGeometry(topLeft.x(), topLeft.y(), width, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), kPanelRadius, kPanelRadius);
    // QRect::center() rounds down, so the added half pixel puts the line in the exact middle: a
    // divider 10 high at y = 100 has its center at 104, and the line covers 104.5 to 105.5.
    const double y = divider_->geometry().center().y() + 0.5;
    painter.fillRect(QRectF(0, y, width(), 1), QColor(0, 0, 0, 0x1F));
  }

 private:
  // The users, the chosen one ticked; it scrolls only beyond a few.
  QWidget* buildUserList() {
    const double s = scale();
    users_ = new QScrollArea(this);
    users_->setObjectName(QStringLiteral("userList"));
    // The rows take the focus themselves; the list is no stop of its own.
    users_->setFocusPolicy(Qt::NoFocus);
    users_->setFrameShape(QFrame::NoFrame);
    users_->setWidgetResizable(true);
    users_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    users_->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: #C4C4C4; border-radius: 2px; min-height: 20px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    auto* list = new QWidget(users_);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, qRound(kUserListTopPadding * s), 0, 0);
    listColumn->setSpacing(0);
    const QString selected = owner_->controller()->text();
    for (const QString& name : owner_->params_.userNames) {
      listColumn->addWidget(userRow(name, name == selected, list));
    }
    users_->setWidget(list);
    const bool scrolls = owner_->params_.userNames.size() > kScrollFreeUsers;
    users_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The policy only hides the bar; disabling it also keeps the mouse wheel from moving the list.
    users_->verticalScrollBar()->setEnabled(scrolls);
    // Measured after the rows are added. If rows are 44 high at scale 1 (icon 28 plus 8 above and
    // below), three users need 5 + 132 = 137 and get it, while five need 225 and are cut to 180,
    // the rest being reached by scrolling.
    const int listHeight = list->sizeHint().height();
    users_->setFixedHeight(qMin(listHeight, qRound(kUserListMaxHeight * s)));
    return users_;
  }

  QWidget* userRow(const QString& name, bool selected, QWidget* list) {
    const double s = scale();
    auto* row = new TapRow(
        [owner = owner_, name] {
          // The callback runs before the text changes, so inside it controller() still gives the
          // previous user. It may call setUserNames(), which replaces the panel: the name is held
          // by value, and the old row is deleted only later, through deleteLater(). Closing comes
          // last.
          if (owner->params_.onSelected) owner->params_.onSelected(name);
          owner->controller()->setText(name);
          showDialog().setValue(false);
        },
        QAccessible::ListItem, name, list);
    row->setObjectName(QStringLiteral("userRow"));
    auto* layout = rowLayout(row, qRound(kUserRowPadding * s), 0);
    layout->addWidget(new WlaSvgImage(
        {.svg = owner_->params_.userIcon, .height = kUserIconSize, .width = kUserIconSize}, row));
    layout->addSpacing(qRound(kIconGap * s));
    layout->addWidget(new WlaPrimaryText({.text = name,
                                          .color = QColor(Qt::black),
                                          .size = kNameSize,
                                          .alignment = Qt::AlignLeft,
                                          .softWrap = true},
                                         row),
                      1);
    if (selected) {
      auto* check = new WlaSvgImage({.svg = QString::fromLatin1(kCheckSvg),
                                     .tint = wla_colors::color(wla_colors::kPrimaryGreen),
                                     .height = kRowIconSize,
                                     .width = kRowIconSize},
                                    row);
      check->setObjectName(QStringLiteral("checkMark"));
      layout->addWidget(check);
    }
    return row;
  }

  // The room of the line between the users and the actions (the line is painted).
  QWidget* buildDivider() {
    divider_ = new QWidget(this);
    divider_->setFixedHeight(kDividerHeight);
    divider_->setObjectName(QStringLiteral("divider"));
    divider_->setStyleSheet(QStringLiteral("background: transparent;"));
    return divider_;
  }

  // The two actions below the users (add a user, edit the list).
  QWidget* buildActions() {
    auto* actions = new QWidget(this);
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(0);
    const auto items = owner_->getMenuActionItems();
    for (int index = 0; index < static_cast<int>(items.size()); ++index) {
      actionColumn->addWidget(actionRow(index, items[static_cast<std::size_t>(index)], actions));
    }
    // Both rows fit at scale 1: each takes 24 for the icon plus 5 above and below, so 2 x 34 = 68
    // of the 75, provided the text is no taller than the icon.
    actions->setMaximumHeight(qRound(kActionListMaxHeight * scale()));
    return actions;
  }

  QWidget* actionRow(int index, const MenuListItem& item, QWidget* actions) {
    const double s = scale();
    auto* row = new TapRow(
        [owner = owner_, index] {
          if (owner->params_.onAction) owner->params_.onAction(index);
          showDialog().setValue(false);
        },
        QAccessible::MenuItem, item.title, actions);
    row->setObjectName(QStringLiteral("actionRow"));
    auto* layout = rowLayout(row, qRound(kActionRowPadding * s), 0);
    layout->addWidget(
        new WlaSvgImage({.svg = item.icon, .height = kRowIconSize, .width = kRowIconSize}, row));
    layout->addSpacing(qRound(kIconGap * s));
    layout->addWidget(new WlaPrimaryText({.text = item.title,
                                          .color = QColor(Qt::black),
                                          .size = kNameSize,
                                          .alignment = Qt::AlignLeft,
                                          .softWrap = true,
                                          .maxLines = 1,
                                          .overflow = TextOverflow::ellipsis},
                                         row),
                      1);
    return row;
  }

  WlaUsernameDropdown* owner_;
  QScrollArea* users_ = nullptr;
  QWidget* divider_ = nullptr;
};

// One flag for the whole process, made on first use and false at the start. Every dropdown listens
// to it, so code can open or close the list without holding a dropdown, as TapRow does for Escape.
ValueNotifier<bool>& WlaUsernameDropdown::showDialog() {
  static ValueNotifier<bool> flag(false);
  return flag;
}

WlaUsernameDropdown::WlaUsernameDropdown(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent), params_(std::move(params)) {
  auto* chevron = new WlaSvgImage({.svg = QString::fromLatin1(kChevronSvg),
                                   .tint = params_.iconColor,
                                   .height = kChevronSize,
                                   .width = kChevronSize});
  field_ =
      new WlaTextInputField({.hintText = QString(),
                             .enabled = false,
                             .disabledBorderColor = wla_colors::color(wla_colors::kLightBorder),
                             .suffixIcon = chevron},
                            this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field_);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Read out as a list box named by the chosen user; Space or Enter opens and closes the list.
  makeAccessibleControl(this, {.role = QAccessible::ComboBox,
                               .name = controller()->text(),
                               .activate = [] { showDialog().setValue(!showDialog().value()); }});
  // textChanged, unlike textEdited, is also emitted for setText(), which is how a chosen name gets
  // into the field. The name passed above is still empty, as the field is new.
  QObject::connect(controller(), &QLineEdit::textChanged, this,
                   [this](const QString& text) { setAccessibleName(text); });

  showDialogListener_ = showDialog().addListener([this] {
    // The flag is shared, so a dropdown that is not on screen ignores it and does not lay a panel
    // over its window.
    if (!isVisible()) return;
    if (showDialog().value()) {
      showOverLay();
    } else {
      removeOverlay();
    }
  });
}

WlaUsernameDropdown::~WlaUsernameDropdown() {
  showDialogListener_.cancel();
  // The panel belongs to the window, so Qt would not delete it together with this widget; left
  // behind, its rows would call back into a destroyed owner.
  if (panel_) delete panel_.data();
}

void WlaUsernameDropdown::setUserNames(const QStringList& names) {
  if (names == params_.userNames) return;
  params_.userNames = names;
  // Only an open list needs rebuilding; a closed one reads the names when it next opens. If a row
  // had the focus, removeOverlay() hands it to this widget and showOverLay() then moves it into
  // the new list.
  if (panel_) showOverLay();
}

QWidget* WlaUsernameDropdown::panel() const { return panel_.data(); }

QLineEdit* WlaUsernameDropdown::controller() const { return field_->lineEdit(); }

QScrollArea* WlaUsernameDropdown::userList() const { return panel_ ? panel_->users() : nullptr; }

// Gives the rows in creation order, or nothing while the list is closed. The pointers hold only
// until the panel is rebuilt or closed, so they should not be kept.
QList<QWidget*> WlaUsernameDropdown::userRows() const {
  if (!panel_) return {};
  return panel_->findChildren<QWidget*>(QStringLiteral("userRow"));
}

QList<QWidget*> WlaUsernameDropdown::actionRows() const {
  if (!panel_) return {};
  return panel_->findChildren<QWidget*>(QStringLiteral("actionRow"));
}

// The order here fixes the index handed to onAction: 0 for the first action, 1 for the second.
std::vector<MenuListItem> WlaUsernameDropdown::getMenuActionItems() const {
  return {{params_.firstActionTitle, params_.firstActionIcon},
          {params_.secondActionTitle, params_.secondActionIcon}};
}

void WlaUsernameDropdown::showOverLay() {
  // Keeps to one panel at a time. It also resets the border to the light colour, so it must come
  // before the green is set.
  removeOverlay();
  // The field is disabled and so paints its disabled border colour; changing that colour is how
  // the open state shows.
  field_->setDisabledBorderColor(wla_colors::color(wla_colors::kPrimaryGreen));
  panel_ = new Panel(this, window());
  panel_->place();
  panel_->show();
  panel_->raise();
  // Opened from the keyboard: the focus moves into the list, onto the chosen user if listed.
  if (hasFocus()) {
    const auto rows = userRows() + actionRows();
    // The first row is the fallback: the first user, or the first action if there are no users.
    // The loop does not stop at a match, so with equal names the last of them gets the focus.
    QWidget* target = rows.isEmpty() ? nullptr : rows.first();
    for (QWidget* row : userRows()) {
      if (row->accessibleName() == controller()->text()) target = row;
    }
    if (target != nullptr) target->setFocus(Qt::TabFocusReason);
  }
}

void WlaUsernameDropdown::removeOverlay() {
  field_->setDisabledBorderColor(wla_colors::color(wla_colors::kLightBorder));
  if (panel_) {
    // The focus was in the list: it goes back to the field rather than nowhere.
    if (panel_->isAncestorOf(QApplication::focusWidget()) && isVisible())
      setFocus(Qt::OtherFocusReason);
    // Comes after the focus check, because hiding a widget that holds the focus makes Qt move the
    // focus itself.
    panel_->hide();
    // Not deleted at once: a tapped row gets here from inside its own mouse handler, through the
    // flag and its listener, and that handler must still return. Clearing panel_ right away lets a
    // new panel be made before the old one is gone.
    panel_->deleteLater();
    panel_ = nullptr;
  }
}

void WlaUsernameDropdown::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
}

void WlaUsernameDropdown::mouseReleaseEvent(QMouseEvent* event) {
  // Toggles on release, and only if the left press began here too; pressing and dragging off
  // leaves the list as it is.
  if (std::exchange(pressed_, false) && rect().contains(event->position().toPoint())) {
    showDialog().setValue(!showDialog().value());
  }
}

}  // namespace rododez::kit
