#pragma once

#include "bridge/exception/sdk_event_exception.h"
#include "bridge/model/cx_sdk_init_model.h"
#include "core_lifecycle_objects.h"

#include <expected>

namespace rododez::bridge {

class StartEventBuilder {
 public:
  // The start event (id 46) for the model. Fails when the version text is not a JSON object, is
  // not a valid AppVersion, or lacks "windowsMinorVersion" or "windowsAppName".
  static std::expected<events::StartEventT, ModelException> buildStartEvent(
      const CxSdkInitModel& model);
};

}  // namespace rododez::bridge
