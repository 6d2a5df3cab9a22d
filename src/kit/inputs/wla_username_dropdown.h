#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "kit/utils/change_notifier.h"
#include "kit/utils/wla_scaled.h"

class QLineEdit;
class QScrollArea;

namespace rododez::kit {

class WlaTextInputField;

// One action row of the user-name dropdown.
struct MenuListItem {
  QString title;
  QString icon;  // SVG, drawn 24 x 24
};

// The login screen's user field: a read-only field with the chosen name that opens a panel of the
// enrolled users with two action rows under it. One flag, shared by every dropdown, says whether
// the panel is open; screens close it by setting the flag to false.
class WlaUsernameDropdown : public WlaScaled<QWidget> {
 public:
  struct Params {
    QStringList userNames{};
    std::function<void(const QString&)> onSelected{};
    std::function<void(int)> onAction{};  // index of the chosen action row, 0 or 1
    QString firstActionTitle{};
    QString firstActionIcon{};
    QString secondActionTitle{};
    QString secondActionIcon{};
    QString userIcon{};
    QColor iconColor{};
  };

  // Whether the user list is open; shared by every dropdown.
  static ValueNotifier<bool>& showDialog();

  explicit WlaUsernameDropdown(Params params, QWidget* parent = nullptr);
  ~WlaUsernameDropdown() override;

  // Replaces the listed names; an open list is drawn again with them.
  void setUserNames(const QStringList& names);
  [[nodiscard]] const QStringList& userNames() const { return params_.userNames; }

  // The text controller holding the selected name.
  [[nodiscard]] QLineEdit* controller() const;
  [[nodiscard]] WlaTextInputField* field() const { return field_; }
  // The open panel, or null.
  [[nodiscard]] QWidget* panel() const;
  [[nodiscard]] QScrollArea* userList() const;
  [[nodiscard]] QList<QWidget*> userRows() const;
  [[nodiscard]] QList<QWidget*> actionRows() const;

  void showOverLay();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  class Panel;
  [[nodiscard]] std::vector<MenuListItem> getMenuActionItems() const;
  void removeOverlay();

  Params params_;
  WlaTextInputField* field_;
  QPointer<Panel> panel_;
  ListenerHandle showDialogListener_;
  bool pressed_ = false;
};

}  // namespace rododez::kit
