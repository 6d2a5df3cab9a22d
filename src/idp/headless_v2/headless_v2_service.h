#pragma once

#include "bridge/domain/corvex_repo.h"
#include "idp/features/home/models/form_text_config_model.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace rododez::idp {

// The three engine operations of the form flow.
class HeadlessV2Service {
 public:
  HeadlessV2Service(std::shared_ptr<bridge::SdkHandlerRepo> repo, QString tenantId,
                    FormTextConfigModel textConfig);
  virtual ~HeadlessV2Service() = default;

  virtual QCoro::Task<bridge::RepoResult<bridge::HttpResponseModel>> sendHttpRequest(
      bridge::HttpRequestModel request);
  virtual QCoro::Task<std::shared_ptr<const events::GetVyrClientDataResultEventT>> getClientData();
  // Up to three attempts; an attempt that fails counts and is not reported. None without a token.
  virtual QCoro::Task<std::optional<QString>> getAccessToken();

  [[nodiscard]] const QString& tenantId() const { return tenantId_; }
  [[nodiscard]] const FormTextConfigModel& textConfig() const { return textConfig_; }

 private:
  std::shared_ptr<bridge::SdkHandlerRepo> repo_;
  QString tenantId_;
  FormTextConfigModel textConfig_;
};

}  // namespace rododez::idp
