#include "idp/hostile_server_support.h"

#include "fakes/accessibility_walk.h"
#include "fakes/kit_enabled.h"
#include "fakes/standin_client.h"
#include "framework/route/navigator.h"
#include "kit/texts/wla_text_view.h"
#include "l10n/intl/message_registry.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"

#include <QJsonArray>
#include <QLabel>
#include <QTextDocument>

namespace rododez::testing {

// The callback receives the client's port of the silent connection and hands it on as localPort,
// which ties the shorter time-out to that one request. It captures nothing, so `mode` may keep it
// after this call returns.
void giveUpSilentRequests(HostileMode& mode) {
  mode.onSilent([](int clientPort) {
    standinControl({{"command", "capHttpTimeout"},
                    {"localPort", clientPort},
                    {"seconds", kSilentTimeoutSeconds}});
  });
}

// Compared exactly: unset, empty or "FULL" all leave the sample in force.
bool fullHostileMatrix() {
  return qEnvironmentVariable("RODODEZ_HOSTILE_MATRIX") == QLatin1String("full");
}

namespace {

// The cells whose answer is armed for every request: a sample of one per step (the first step
// with the error that ends a flow at once, the one that made a flow start itself again and
// again), or every step with each of `answers` that can be armed so.
void addEveryRequestCells(std::vector<MatrixCell>& cells, const QStringList& steps,
                          const std::vector<HostileAnswer>& answers, bool sample) {
  std::vector<HostileAnswer> repeatableAnswers;
  for (const HostileAnswer answer : answers) {
    if (repeatable(answer)) repeatableAnswers.push_back(answer);
  }
  // With no repeatable kind among `answers`, no cell is added and those already in `cells` stay as
  // they are.
  if (repeatableAnswers.empty()) return;
  if (!sample) {
    for (const QString& step : steps) {
      for (const HostileAnswer answer : repeatableAnswers)
        cells.push_back({step, answer, Arming::everyRequest});
    }
    return;
  }
  // The sample takes its kinds from this fixed list, not from `answers`. The index wraps: with
  // eight steps, the seventh gets errorFormPost again and the eighth errorRedirect.
  const HostileAnswer kinds[] = {HostileAnswer::errorFormPost, HostileAnswer::errorRedirect,
                                 HostileAnswer::redirectLoop,  HostileAnswer::serverError,
                                 HostileAnswer::noForm,        HostileAnswer::twice};
  for (qsizetype i = 0; i < steps.size(); ++i) {
    cells.push_back(
        {steps[i], kinds[static_cast<std::size_t>(i) % std::size(kinds)], Arming::everyRequest});
  }
}

}  // namespace

std::vector<MatrixCell> matrixCells(const QStringList& steps) {
  const auto& answers = allHostileAnswers();
  std::vector<MatrixCell> cells;
  // One kind of answer only, at every step (to look into one kind): RODODEZ_HOSTILE_ANSWER=<name>.
  const QStringList only =
      qEnvironmentVariable("RODODEZ_HOSTILE_ANSWER").split(QLatin1Char(','), Qt::SkipEmptyParts);
  // A choice of kinds takes precedence over the full matrix. Names must match exactly, blanks
  // included; if none matches, the table is empty.
  if (!only.isEmpty()) {
    std::vector<HostileAnswer> chosen;
    for (const HostileAnswer answer : answers) {
      if (only.contains(QLatin1String(hostileAnswerName(answer)))) chosen.push_back(answer);
    }
    for (const QString& step : steps) {
      for (const HostileAnswer answer : chosen) cells.push_back({step, answer});
    }
    addEveryRequestCells(cells, steps, chosen, false);
    return cells;
  }
  if (fullHostileMatrix()) {
    for (const QString& step : steps) {
      for (const HostileAnswer answer : answers) cells.push_back({step, answer});
    }
    addEveryRequestCells(cells, steps, answers, false);
    return cells;
  }
  // Answer i at step i modulo the steps: every answer once, every step at least once (there are
  // more answers than steps in every flow).
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // `steps` must not be empty, as its size is the divisor. With 6 steps, answer 7 lands on step
    // 1.
    cells.push_back(
        {steps[static_cast<qsizetype>(i % static_cast<std::size_t>(steps.size()))], answers[i]});
  }
  addEveryRequestCells(cells, steps, answers, true);
  return cells;
}

QString describe(const MatrixCell& cell) {
  // The three values are filled in by one call, so a "%3" inside a step's name would be left
  // alone.
  return QStringLiteral("%1 at %2%3")
      .arg(QLatin1String(hostileAnswerName(cell.answer)), cell.step,
           cell.arming == Arming::everyRequest ? QStringLiteral(" (every request)") : QString());
}

namespace {

// isVisibleTo looks only at the chain below `root`, so a hidden `root` has to be ruled out
// separately.
bool visibleTo(const QWidget* widget, const QWidget* root) {
  return widget->isVisibleTo(root) && root->isVisible();
}

QString textOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* view = dynamic_cast<const kit::WlaTextView*>(widget)) return view->text();
  return {};
}

// Must accept the same types as textOf: callers ask here first, and a type known to one alone
// would be skipped or read as empty.
bool isTextWidget(const QWidget* widget) {
  return qobject_cast<const QLabel*>(widget) != nullptr ||
         dynamic_cast<const kit::WlaTextView*>(widget) != nullptr;
}

// Under AutoText the label itself decides by content: "<b>x</b>" would be drawn bold, while plain
// words are not counted.
bool drawsMarkup(const QLabel* label) {
  return label->textFormat() == Qt::RichText ||
         (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// One enabled control is enough, and a text field, check box or list item counts as well as a
// button.
bool hasWayOut(QWidget* route) {
  for (const AccessibleControlInfo& control : interactiveControls(route)) {
    const bool pressable =
        control.role == QAccessible::Button || control.role == QAccessible::Link ||
        control.role == QAccessible::ListItem || control.role == QAccessible::MenuItem ||
        control.role == QAccessible::CheckBox || control.role == QAccessible::EditableText;
    if (pressable && kitEnabled(control.widget)) return true;
  }
  return false;
}

}  // namespace

QStringList visibleTexts(const QWidget* root) {
  QStringList texts;
  if (root == nullptr) return texts;
  // findChildren yields descendants only, so a `root` that is itself a label contributes nothing.
  for (const QWidget* widget : root->findChildren<QWidget*>()) {
    if (isTextWidget(widget) && visibleTo(widget, root)) texts.append(textOf(widget));
  }
  return texts;
}

QStringList screenProblems(framework::Navigator& navigator,
                           const std::function<bool()>& loadingShown) {
  QStringList problems;
  const QList<QWidget*> routes = navigator.routeWidgets();
  // Every route is searched, since a loading dialog may lie beneath the top one; the later checks
  // concern the top route alone.
  for (QWidget* route : routes) {
    if (shell::LoadingIndicatorService::isLoadingDialog(route))
      problems << QStringLiteral("a loading dialog stays");
  }
  if (loadingShown && loadingShown()) problems << QStringLiteral("the loading indicator stays");
  QWidget* top = navigator.currentWidget();
  if (top == nullptr) return problems << QStringLiteral("no route");
  // A pushed route named "page" is no overlay, so it may be without text; the bottom route never
  // counts as dismissible either.
  const bool overlay = navigator.depth() > 1 && top->objectName() != QLatin1String("page");
  const bool dismissible =
      navigator.depth() > 1 && (framework::Navigator::isEscapeDismissible(top) ||
                                top->objectName() == QLatin1String("DismissibleDialog"));
  if (!hasWayOut(top) && !dismissible) {
    problems << QStringLiteral("the top route (%1) offers no way out").arg(navigator.currentName());
  }

  auto& messages = l10n::intl::MessageRegistry::instance();
  bool saysSomething = false;
  for (const QWidget* widget : top->findChildren<QWidget*>()) {
    if (!isTextWidget(widget) || !visibleTo(widget, top)) continue;
    const QString text = textOf(widget);
    if (!text.trimmed().isEmpty()) saysSomething = true;
    // Only a text without a space is looked up as a key, so ordinary sentences never reach the
    // registry.
    if (!text.isEmpty() && !text.contains(QLatin1Char(' ')) && messages.findMessage(text)) {
      problems << QStringLiteral("a raw message key is shown: ") + text;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget);
        label != nullptr && drawsMarkup(label)) {
      problems << QStringLiteral("a text is drawn as markup: ") + label->text();
    }
  }
  if (overlay && !saysSomething) problems << QStringLiteral("an empty dialog");
  return problems;
}

// Users are cut down to two ids, so a change in any other field the engine reports does not make
// two states differ.
QJsonObject storedState() {
  const QJsonObject engine = standinControl({{"command", "engineState"}});
  QJsonArray users;
  for (const auto& value : engine.value("users").toArray()) {
    const QJsonObject user = value.toObject();
    users.append(
        QJsonObject{{"tenantId", user.value("tenantId")}, {"userId", user.value("userId")}});
  }
  return QJsonObject{{"users", users}, {"dataEntryKeys", engine.value("dataEntryKeys")}};
}

// Order and duplicates are kept; a state without "users" gives an empty list.
QStringList enrolledUsers(const QJsonObject& state) {
  QStringList ids;
  for (const auto& value : state.value("users").toArray())
    ids << value.toObject().value("userId").toString();
  return ids;
}

}  // namespace rododez::testing
