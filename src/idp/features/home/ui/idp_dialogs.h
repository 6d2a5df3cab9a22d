#pragma once
// Dialogs of the identity-provider pages, shown as overlay routes of the navigator.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::idp {

struct DialogAction {
  QString label;
  std::function<void()> onTap;  // the dialog closes first
};

// A dialog with a title, an optional message and buttons. With `dismissOnTapOutside` a tap on the
// barrier closes it. With `escapeAction` Escape presses that button instead of merely closing the
// dialog (for a dialog whose every way out must run its action). Returns the route widget.
QWidget* showIdpDialog(framework::Navigator& navigator, const QString& title,
                       const QString& message, std::vector<DialogAction> actions,
                       bool dismissOnTapOutside = false,
                       std::optional<std::size_t> escapeAction = std::nullopt);

}  // namespace rododez::idp
