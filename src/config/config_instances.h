#pragma once

#include "config/config_instance.h"

namespace rododez::config {

struct AppVersionConfig;
struct ColorConfig;
struct CxConfig;
struct FeatureConfig;

namespace internal {

// The process-wide records, written only by the shell's ConfigsService::init, which publishes
// them all at once.
ConfigInstance<ColorConfig>& colorConfigInstance();
ConfigInstance<FeatureConfig>& featureConfigInstance();
ConfigInstance<CxConfig>& cxConfigInstance();
ConfigInstance<AppVersionConfig>& appVersionConfigInstance();

}  // namespace internal
}  // namespace rododez::config
