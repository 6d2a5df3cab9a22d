#pragma once

#include "config/config_instance.h"

namespace rododez::shell {

struct AppVersionConfig;
struct ColorConfig;
struct CxConfig;
struct FeatureConfig;

namespace internal {

// The process-wide records, written only by ConfigsService::init.
ConfigInstance<ColorConfig>& colorConfigInstance();
ConfigInstance<FeatureConfig>& featureConfigInstance();
ConfigInstance<CxConfig>& cxConfigInstance();
ConfigInstance<AppVersionConfig>& appVersionConfigInstance();

}  // namespace internal
}  // namespace rododez::shell
