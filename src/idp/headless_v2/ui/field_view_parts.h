#pragma once
// What the views of the form's field controls share: the label, the input's look, naming a control
// after its label for assistive technology, and moving the focus on.

#include "idp/headless_v2/headless_v2_cubit.h"
#include "idp/headless_v2/ui_helper.h"
#include "platform/broadcast.h"

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;

namespace rododez::idp::field_view {

// The sizes the field views share.
inline constexpr double kLabelFontSize = 13;
inline constexpr int kLabelFontWeight = 500;
inline constexpr int kInputHeight = 40;
inline constexpr int kDateInputHeight = 42;
inline constexpr int kLabelGap = 4;        // between a label and its input
inline constexpr int kDateLabelGap = 9;    // between a date's label and its input
inline constexpr int kUnlabelledLead = 2;  // above an input without a label

// Labels show the server's texts: as plain text, never as markup.
QLabel* makeLabel(const QString& text, double size, int weight, QWidget* parent = nullptr);
// A field's label in the views' one look, named for the tests and tools that find it.
QLabel* makeFieldLabel(const QString& text);

QString nameText(const FormFieldModel& field);
QString placeholderText(const FormFieldModel& field);

// A field's label is a widget of its own, so assistive technology reads the field by the label's
// visible text (or by `fallback` when the label is empty); never by what the field holds.
void nameAfterLabel(QWidget* control, QLabel* label, const QString& fallback);

// An icon inside a text field (the eye, the list opener) is a button of its own: named, reached
// by Tab like the field, and pressed by Space, Enter or Return as every other button. Called once
// per icon. A reveal toggle (`reveal`) comes after the form's other controls in the Tab order.
void makeIconReachable(QAction* action, const QString& name, bool reveal = false);
// The icon's name changes (the eye says what its next press does).
void renameIcon(QAction* action, const QString& name);

// `textShown` false keeps the frame and draws no characters (and no caret): a revealed password's
// clear text is drawn over it instead.
void styleInput(QLineEdit* edit, int height, bool textShown = true);

// Gives a secret's input one buffer of its own, large enough for its longest text: typing then
// never moves it (a moved buffer would leave what was typed so far behind in freed memory), and
// it is overwritten where it lies when the input goes.
void giveOwnRoom(QLineEdit* edit);

// Moves the keyboard focus forward from `from` to the next control that takes it.
void focusForwardFrom(QWidget* from);

// Hands the focus from `from`, the input of the form's first field, which holds something already,
// to the next control of the form after the field's view `field` (never its own icons, never a
// show/hide toggle); a field alone in its form keeps it when it takes typing. Nothing outside
// `form` (the screen's header) is given the focus.
void focusNextInForm(QWidget* from, const QWidget* field, const QWidget* form);

// Runs `action` on the turn after the driver turns idle (from loading or a popup to neither),
// unless it is busy again by then.
class IdleWatch : public QObject {
 public:
  IdleWatch(HeadlessV2Cubit* driver, QObject* parent, std::function<void()> action);

 private:
  std::function<void()> action_;
  bool busy_ = true;
  platform::Subscription subscription_;
};

}  // namespace rododez::idp::field_view
