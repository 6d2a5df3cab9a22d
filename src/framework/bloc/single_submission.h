#pragma once

namespace rododez::framework {

// The one request a customer's press sends. However the press was made (a click, Return or Space
// on a button, Return or Enter in a field, a tapped row, a covered control the keyboard still
// found), the state machine behind the screen takes it through here: from the press until the
// answer the request is on its way and a press sends nothing; once the screen is ready for a new
// attempt (its fields emptied after a refusal, its page shown again idle) it is open again; once
// the engine or server carried it out and the screen moves on, it is done for the screen's life.
// Every state machine holds one (`Cubit::submission`); a screen keeps no guard of its own. The
// buttons keep their looks: whether they are enabled still follows their fields.
class SingleSubmission {
 public:
  // True when a press may send now; the request is then on its way.
  [[nodiscard]] bool begin() {
    if (phase_ != Phase::open) return false;
    phase_ = Phase::onItsWay;
    return true;
  }
  // Carried out: nothing more is sent from this screen.
  void done() { phase_ = Phase::done; }
  // The request ended without being carried out, or sent nothing after all, and the screen takes
  // a new attempt. A request that is done stays done.
  void reopen() {
    if (phase_ == Phase::onItsWay) phase_ = Phase::open;
  }

  [[nodiscard]] bool isOpen() const { return phase_ == Phase::open; }
  [[nodiscard]] bool onItsWay() const { return phase_ == Phase::onItsWay; }
  [[nodiscard]] bool isDone() const { return phase_ == Phase::done; }

 private:
  enum class Phase { open, onItsWay, done };
  Phase phase_ = Phase::open;
};

}  // namespace rododez::framework
