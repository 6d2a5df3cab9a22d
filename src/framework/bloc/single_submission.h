#pragma once

namespace rododez::framework {

// The one request a screen's press sends. A press reaches its state machine however it was made
// (a click, Return or Space on the button, Enter in the last field, a covered button the keyboard
// found), so the state machine, not the button, decides: from the press until the answer the
// request is on its way, and a press sends nothing; an answer the engine carried out leaves it
// done for the screen's life (the screen moves on from there); any other answer reopens it only
// when the screen is ready for a new attempt (`reopen`, typically when its fields were emptied).
// The buttons keep their looks: whether they are enabled still follows their fields.
class SingleSubmission {
 public:
  // True when a press may send now; the request is then on its way.
  [[nodiscard]] bool begin() {
    if (phase_ != Phase::open) return false;
    phase_ = Phase::onItsWay;
    return true;
  }
  // The engine carried it out: nothing more is sent from this screen.
  void done() { phase_ = Phase::done; }
  // The request ended without being carried out and the screen takes a new attempt. A request
  // that is done stays done.
  void reopen() {
    if (phase_ == Phase::onItsWay) phase_ = Phase::open;
  }

  // Whether a press may send now.
  [[nodiscard]] bool isOpen() const { return phase_ == Phase::open; }
  [[nodiscard]] bool onItsWay() const { return phase_ == Phase::onItsWay; }
  [[nodiscard]] bool isDone() const { return phase_ == Phase::done; }

 private:
  enum class Phase { open, onItsWay, done };
  Phase phase_ = Phase::open;
};

}  // namespace rododez::framework
