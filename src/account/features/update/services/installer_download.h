#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/broadcast.h"
#include "platform/clock.h"
#include "platform/http_client.h"

namespace rododez::account {

struct DownloadSettings {
  // A body above this size is refused, announced or not.
  qint64 maxBytes = qint64(512) << 20;
  // A download that receives nothing for this long fails instead of waiting for ever.
  std::chrono::milliseconds transferTimeout = std::chrono::seconds(30);
  // A download that has not ended this long after it began fails, however it trickles on.
  std::chrono::milliseconds deadline = std::chrono::minutes(30);
  // The clock of the deadline; absent: the system clock.
  const platform::Clock* clock = nullptr;
  // The certificate authorities the request trusts; absent, the system's (tests trust their own
  // CA here).
  std::optional<platform::TlsTrust> sslConfiguration;
};

// Why a download gave no file.
enum class DownloadFailure { notHttps, transport, notOk, tooLarge, write, deadline };

struct DownloadResult {
  std::optional<DownloadFailure> failure;
  // The SHA-256 digest of the written file, computed as the body arrived; empty on failure.
  QByteArray sha256;
};

// Downloads `url` with one GET and writes the body to `targetFile` (made new) as it arrives. Only
// an https address answered with 200 counts, after https redirects alone. While the body arrives,
// `progress` (when given and the length is announced) receives the percentage received before
// each chunk: first 0, never 100. On failure the file is removed again.
QCoro::Task<DownloadResult> downloadInstaller(
    QUrl url, QString targetFile, DownloadSettings settings,
    std::shared_ptr<platform::Broadcast<double>> progress);

}  // namespace rododez::account
