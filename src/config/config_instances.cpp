/*
 * Keeps one process-wide holder per record type in a function-local static, created empty on the
 * first call and shared by later ones. The record headers are included because a holder stores its
 * record by value and needs the complete type.
 */
#include "config/config_instances.h"

#include "config/app_version_config.h"
#include "config/color_config.h"
#include "config/cx_config.h"
#include "config/feature_config.h"

namespace rododez::config::internal {

ConfigInstance<ColorConfig>& colorConfigInstance() {
  static ConfigInstance<ColorConfig> instance("ColorConfig.instance");
  return instance;
}

ConfigInstance<FeatureConfig>& featureConfigInstance() {
  static ConfigInstance<FeatureConfig> instance("FeatureConfig.instance");
  return instance;
}

ConfigInstance<CxConfig>& cxConfigInstance() {
  static ConfigInstance<CxConfig> instance("CxConfig.instance");
  return instance;
}

ConfigInstance<AppVersionConfig>& appVersionConfigInstance() {
  static ConfigInstance<AppVersionConfig> instance("AppVersionConfig.instance");
  return instance;
}

}  // namespace rododez::config::internal
