#pragma once
// The views of the form's field controls: each draws one control and keeps it told what the user
// types, reports to the driver whether required inputs are filled and, for the code control,
// submits a complete code and runs its count-downs.

#include "idp/headless_v2/field_widget.h"
#include "platform/clock.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace rododez::idp {

class HeadlessV2Cubit;

struct FieldViewContext {
  HeadlessV2Cubit* driver = nullptr;
  const platform::Clock* clock = nullptr;
  // Closes the top-most route of the screen's navigator.
  std::function<void()> popTop;
  // The field index (FieldWidget::index) of the form's first text, user-name or password control,
  // the one that takes the focus when the screen turns idle (-1: none); display texts and buttons
  // before it do not count.
  int focusIndex = -1;
  // Holds the form's fields and its bottom buttons (not the screen's header): where the focus goes
  // when the first field hands it on.
  QWidget* form = nullptr;
  // The field index of the form's last text, password or date input (-1: none). Enter there submits
  // the form through `submitForm` when that is given and presses a button; in every other input
  // Enter moves on to the next control.
  int lastInputIndex = -1;
  std::function<bool()> submitForm;
};

// The focus index of a form's controls (see FieldViewContext::focusIndex).
int firstInputIndex(const std::vector<std::shared_ptr<FieldWidget>>& controls);
// The index of a form's last typed input (see FieldViewContext::lastInputIndex).
int lastInputIndex(const std::vector<std::shared_ptr<FieldWidget>>& controls);

// The view of a control (its kind decides which).
QWidget* createFieldView(const std::shared_ptr<FieldWidget>& control,
                         const FieldViewContext& context, QWidget* parent = nullptr);

// What the input filters of a text input make of an edit: only the characters the
// "allowedChars" pattern lets through, then laid out by the mask ("#" one character, anything
// else put in as it stands).
QString filterInput(const QString& text, const std::optional<QString>& allowedChars);
QString applyMask(const QString& text, const std::optional<QString>& mask);

// Whether the user list is open: one switch for the whole program, which the user-name field
// turns and the form screen and its menu button clear (see username_field_view.cpp for why).
bool userListOpen();
void setUserListOpen(bool open);

}  // namespace rododez::idp
