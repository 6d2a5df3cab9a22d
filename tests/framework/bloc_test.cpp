// The state-machine base when its owner goes while a handler waits: the handler's watch ends, and
// a sequential state machine hands none of its queued events to the owner that is gone. Which
// states the base of the state machines without events publishes.

#include "framework/bloc/bloc.h"
#include "fakes/event_loop.h"
#include "framework/bloc/cubit.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace rododez::framework {
namespace {

// Each event's handler notes its start, waits until the gate fires, then notes whether its state
// machine still exists and, if so, emits the event as the state.
class GatedBloc final : public Bloc<int, int> {
 public:
  GatedBloc(QTimer& gate, std::vector<std::string>& journal, Ordering ordering)
      : Bloc(0, ordering), gate_(gate), journal_(journal) {}

 protected:
  QCoro::Task<void> handle(int event) override {
    std::vector<std::string>* journal = &journal_;
    journal->push_back("start " + std::to_string(event));
    const platform::Liveness::Watch alive = watch();
    auto waiting = qCoro(&gate_).waitForTimeout();
    co_await waiting;
    journal->push_back(std::string(alive ? "alive " : "gone ") + std::to_string(event));
    if (alive) emitState(event);
  }

 private:
  QTimer& gate_;
  std::vector<std::string>& journal_;
};

TEST(BlocTest, AHandlerThatOutlivesItsStateMachineFindsItsWatchEnded) {
  for (const Ordering ordering : {Ordering::Concurrent, Ordering::Sequential}) {
    SCOPED_TRACE(ordering == Ordering::Concurrent ? "concurrent" : "sequential");
    QTimer gate;
    gate.setSingleShot(true);
    gate.start(std::chrono::hours(1));
    std::vector<std::string> journal;
    auto bloc = std::make_unique<GatedBloc>(gate, journal, ordering);
    bloc->add(1);
    bloc->add(2);
    ASSERT_TRUE(testing::runUntil([&] { return !journal.empty(); }));
    bloc.reset();
    gate.start(0);
    ASSERT_TRUE(testing::runUntil([&] { return journal.back().starts_with("gone"); }));
    testing::settle();
    if (ordering == Ordering::Concurrent) {
      EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "start 2", "gone 1", "gone 2"}));
    } else {
      // The second event waited behind the first; its owner is gone before its turn.
      EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "gone 1"}));
    }
  }
}

TEST(BlocTest, AHandlerWhoseStateMachineLivesGoesOn) {
  QTimer gate;
  gate.setSingleShot(true);
  gate.start(std::chrono::hours(1));
  std::vector<std::string> journal;
  GatedBloc bloc(gate, journal, Ordering::Concurrent);
  bloc.add(7);
  gate.start(0);
  ASSERT_TRUE(testing::runUntil([&] { return bloc.state() == 7; }));
  EXPECT_EQ(journal, (std::vector<std::string>{"start 7", "alive 7"}));
}

// A state machine without events whose one operation emits what it is given.
template <Emission emission>
class SettingCubit final : public Cubit<int, emission> {
 public:
  SettingCubit() : Cubit<int, emission>(0) {}
  void set(int value) { this->emitState(value); }
};

// Emits 1, 1, 2, 2, closes, emits 3, and answers what the listener got.
template <Emission emission>
std::vector<int> deliveredStates() {
  SettingCubit<emission> cubit;
  std::vector<int> delivered;
  const platform::Subscription subscription =
      cubit.listen([&delivered](const int& state) { delivered.push_back(state); });
  for (const int value : {1, 1, 2, 2}) cubit.set(value);
  cubit.close();
  cubit.set(3);
  testing::settle();
  EXPECT_EQ(cubit.state(), 2);
  return delivered;
}

TEST(CubitTest, PublishesChangesOnlyOrEveryStateAndNothingOnceClosed) {
  EXPECT_EQ(deliveredStates<Emission::changesOnly>(), (std::vector<int>{1, 2}));
  EXPECT_EQ(deliveredStates<Emission::everyState>(), (std::vector<int>{1, 1, 2, 2}));
}

}  // namespace
}  // namespace rododez::framework
