// What the onboarding flow reads from the onboarding server's answers: the HTML readers over any
// body, and the page configuration JSON. The first byte chooses the reader ("0" the HTML readers,
// "1" the configuration). A page configuration that reads must read again the same from what it
// writes.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <optional>

#include "fuzz/fuzz_target.h"
#include "onboarding/trellu_data/html/html_reader.h"
#include "onboarding/trellu_data/models/json_reading.h"
#include "onboarding/trellu_data/models/page_config_model.h"

namespace {

using namespace rododez::onboarding;

template <typename Read>
void refusedOrRead(Read&& read) {
  try {
    read();
  } catch (const HtmlReadError&) {
  } catch (const PageConfigTypeError&) {
  }
}

}  // namespace

int fuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const Body body = bytes;
  if (data[0] % 2 == 0) {
    // Every reading over one parsed answer, as the repository makes them (each page goes to the
    // parser program once).
    std::optional<HtmlAnswer> answer;
    refusedOrRead([&] { answer.emplace(body); });
    if (!answer) return 0;
    refusedOrRead([&] { (void)HtmlReader::parseActionUrl(*answer); });
    refusedOrRead([&] {
      const auto json = HtmlReader::parseJsonFromHttpResponse(*answer);
      if (!json) return;
      const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8());
      if (document.isObject()) (void)PageConfigModel::fromJson(document.object());
    });
    refusedOrRead([&] { (void)HtmlReader::parseErrorJson(*answer); });
    refusedOrRead([&] { (void)HtmlReader::extractDeviceList(*answer); });
    refusedOrRead([&] { (void)HtmlReader::isLetterFlowSuccess(*answer); });
    refusedOrRead([&] { (void)HtmlReader::shouldSetLoader(*answer); });
    refusedOrRead([&] { (void)HtmlReader::getPoolerTimeoutValue(*answer); });
    refusedOrRead([&] { (void)HtmlReader::getRefId(*answer); });
    return 0;
  }
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  if (!document.isObject()) return 0;
  refusedOrRead([&] {
    const PageConfigModel config = PageConfigModel::fromJson(document.object());
    if (!(PageConfigModel::fromJson(config.toJson()) == config)) std::abort();
  });
  return 0;
}
