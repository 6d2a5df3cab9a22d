#pragma once
// What the hostile-server matrices check after each cell (a flow that met one wrong answer at one
// step): the table of cells, the screen on top (a way out, no loading left, texts a customer can
// read) and the stored state the engine keeps.
//
// The whole matrix runs with RODODEZ_HOSTILE_MATRIX=full; without it each flow runs a fixed
// sample in which every step and every kind of answer occurs at least once; with
// RODODEZ_HOSTILE_ANSWER=<names of kinds, comma-separated> (see hostileAnswerName) each flow meets
// those kinds at every step. Each also has cells whose answer is armed for every request at the
// step (a server that stays broken): in the sample every step once, the first step with the error
// posted to the redirect address; in the whole matrix every step with every kind that can be
// armed so. There a flow may ask the server only a bounded number of times per user action
// (kRequestsPerUserAction): a flow that asks again by itself meets the same answer again and
// would never stop.

#include "fakes/hostile_answer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::testing {

struct MatrixCell {
  QString step;
  HostileAnswer answer;
  Arming arming = Arming::once;
};

// How many requests one action of the customer (a tap, a key, closing a dialog) may cause at most,
// whatever the server answers: a post and the page its redirect names, or a start page and the
// update check beside it.
constexpr int kRequestsPerUserAction = 4;

// How long the stand-in engine waits for a server that keeps silent (whole seconds).
constexpr int kSilentTimeoutSeconds = 3;
// Has the stand-in engine give up each request the server keeps silent after
// kSilentTimeoutSeconds, as on its own time-out. Only those: every other request keeps the
// engine's own time-out, so a page that comes late on a loaded machine is still a page.
void giveUpSilentRequests(HostileMode& mode);

// Whether the whole matrix runs (RODODEZ_HOSTILE_MATRIX=full).
bool fullHostileMatrix();
// The cells of a flow with these steps: all steps times all answers, or the sample.
std::vector<MatrixCell> matrixCells(const QStringList& steps);
QString describe(const MatrixCell& cell);

// The problems of the screen on top, each a line; empty when it is fine:
// - a loading indicator is still shown (`loadingShown`, or a loading dialog on the stack);
// - the top route offers no way out (no enabled button or link; an overlay that neither Escape
//   nor a tap beside it closes);
// - a visible text is a raw message key, would be drawn as markup, or a dialog says nothing.
QStringList screenProblems(framework::Navigator& navigator,
                           const std::function<bool()>& loadingShown);

// The visible texts of `root` (labels and the control kit's texts), for expected messages.
QStringList visibleTexts(const QWidget* root);

// What the engine keeps of the customers: the enrolled users and the keys of its data entries.
QJsonObject storedState();
// The enrolled users' ids in `state`.
QStringList enrolledUsers(const QJsonObject& state);

}  // namespace rododez::testing
