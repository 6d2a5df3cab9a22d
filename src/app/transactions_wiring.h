#pragma once

#include "framework/di/service_registry.h"
#include "shell/features/root/my_widget.h"

namespace rododez::app {

// Composes transaction confirmation into the root view: the transaction listener around the
// routed pages, with the engine API and repository of the registry, the configured presentation,
// the panels' texts and icons, the return to the dashboard and the display of the panels.
// `clock` drives the count-downs and the result delay (the system clock when absent).
void wireTransactions(shell::MyWidget::Options& root, framework::ServiceRegistry& registry,
                      const platform::Clock* clock = nullptr);

}  // namespace rododez::app
