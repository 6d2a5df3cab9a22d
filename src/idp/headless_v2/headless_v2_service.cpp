/*
 * Forwards form requests, client data lookups and token reads to the shared repository. Each
 * coroutine first copies the repository pointer into its own frame and touches no member after its
 * first await, so a suspended call keeps the repository alive by itself.
 */
#include "idp/headless_v2/headless_v2_service.h"

namespace rododez::idp {

HeadlessV2Service::HeadlessV2Service(std::shared_ptr<bridge::SdkHandlerRepo> repo, QString tenantId,
                                     FormTextConfigModel textConfig)
    : repo_(std::move(repo)), tenantId_(std::move(tenantId)), textConfig_(std::move(textConfig)) {}

QCoro::Task<bridge::RepoResult<bridge::HttpResponseModel>> HeadlessV2Service::sendHttpRequest(
    bridge::HttpRequestModel request) {
  auto repo = repo_;
  auto task = repo->createHttpRequest(std::move(request));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<std::shared_ptr<const events::GetVyrClientDataResultEventT>>
HeadlessV2Service::getClientData() {
  auto repo = repo_;
  auto task = repo->getVyrClientData(tenantId_);
  auto result = co_await task;
  co_return result;
}

QCoro::Task<std::optional<QString>> HeadlessV2Service::getAccessToken() {
  auto repo = repo_;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto task = repo->getAccessToken();
    auto token = co_await task;
    // Both layers must hold a value: an outer result without a token inside also uses up an
    // attempt.
    if (token.has_value() && token->has_value()) co_return **token;
  }
  co_return std::nullopt;
}

}  // namespace rododez::idp
