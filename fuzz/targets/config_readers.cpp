// The configuration readers over any text: the first byte chooses the file, the rest is its
// content, read as the configuration service reads it (strict UTF-8, JSON, then the record).

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringDecoder>

#include <cstdlib>

#include "config/app_config.h"
#include "config/app_version_config.h"
#include "config/color_config.h"
#include "config/cx_config.h"
#include "config/feature_config.h"
#include "config/idp_config_model.h"
#include "fuzz/fuzz_target.h"
#include "shell/core/services/configs_service.h"

namespace {

using namespace rododez::config;

template <class Record>
void read(const QJsonObject& json) {
  auto record = Record::fromJson(json);
  // A refusal names what is wrong; an empty error would leave the user with nothing.
  if (!record && record.error().message().isEmpty()) std::abort();
}

}  // namespace

int fuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (utf8.hasError()) return 0;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return 0;
  const QJsonObject json = document.object();
  switch (data[0] % 6) {
    case 0: {
      auto feature = FeatureConfig::fromJson(json);
      if (feature) (void)rododez::shell::ConfigsService::firstServerName(*feature);
      break;
    }
    case 1: read<ColorConfig>(json); break;
    case 2: read<AppConfig>(json); break;
    case 3: read<CxConfig>(json); break;
    case 4: read<AppVersionConfig>(json); break;
    default: read<IdpConfigModel>(json); break;
  }
  return 0;
}
