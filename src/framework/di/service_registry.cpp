#include "framework/di/service_registry.h"

namespace rododez::framework {

ServiceRegistry& ServiceRegistry::instance() {
  // The services live until the process ends, without a shutdown step: the registry is never
  // destroyed, so no service is torn down after the statics it relies on.
  static auto* registry = new ServiceRegistry;
  return *registry;
}

}  // namespace rododez::framework
