#pragma once
// The start settings tests hand the stand-in engine, of the form the program hands its own.

#include <QByteArray>
#include <QString>

#include "bridge/model/cx_sdk_init_model.h"

namespace rododez::testing {

inline bridge::CxSdkInitModel testInitModel() {
  bridge::CxSdkInitModel model;
  model.appVersion = QStringLiteral(
      R"({"appName":"Rododez","windowsAppName":"Rododez","locale":"en","majorVersion":3,)"
      R"("minorVersion":1,"windowsMinorVersion":1,"buildNumber":25})");
  model.componentConfiguration = QStringLiteral("{}");
  model.engineConfiguration = QByteArray("<sdk/>");
  return model;
}

}  // namespace rododez::testing
