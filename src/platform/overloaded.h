#pragma once

#include <QCoro/QCoroTask>

namespace rododez::platform {

// One callable made of a lambda per alternative, so that `std::visit` dispatches an event (or a
// state) on its type and the compiler names any alternative left without a handler.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Where some alternatives of a visit are awaited, every lambda returns a task; one that has
// nothing to wait for returns this, already finished. (The lambdas themselves are not coroutines:
// their captures would be gone when a suspended body resumed.)
inline QCoro::Task<void> finishedTask() { co_return; }

}  // namespace rododez::platform
