/*
 * Extracts single values, cookies and the device list from server answers. HtmlAnswer parses a
 * body once, and the readings then search the same tree from its root, so several of them can
 * share one parse. They differ in how they treat gaps: some return nothing, others throw
 * HtmlReadError, and a missing body is often judged differently from a missing element. The cookie
 * and URL functions need no document, and HtmlReader itself keeps no state.
 */
#include "onboarding/trellu_data/html/html_reader.h"

#include <QUrl>
#include <QUrlQuery>

namespace rododez::onboarding {
namespace {

bool hasElementWithId(const HtmlAnswer& answer, const char* id) {
  const HtmlDocument* document = answer.document();
  if (document == nullptr) return false;
  return document->root()
      .firstDescendant([&](const HtmlElement& e) { return e.attribute("id") == QLatin1String(id); })
      .has_value();
}

// Only an absent value throws; an empty text passes. `what` ends up in the error message.
QString required(const std::optional<QString>& value, const char* what) {
  if (!value) throw HtmlReadError(std::string("A device entry has no ") + what);
  return *value;
}

// `index` counts child elements from 0, without the text between them.
HtmlElement requiredChild(const HtmlElement& element, qsizetype index, const char* what) {
  const auto children = element.children();
  if (children.size() <= index) throw HtmlReadError(std::string("A device entry has no ") + what);
  return children.at(index);
}

}  // namespace

HtmlAnswer::HtmlAnswer(const Body& body)
    : document_(body ? std::make_shared<const HtmlDocument>(*body) : nullptr) {}

QCoro::Task<HtmlAnswer> HtmlAnswer::read(Body body) {
  // Without a body nothing is parsed and the answer carries no document, which each reading
  // handles in its own way.
  if (!body) co_return HtmlAnswer(std::shared_ptr<const HtmlDocument>());
  auto reading = HtmlDocument::read(std::move(*body));
  std::shared_ptr<const HtmlDocument> document = co_await reading;
  co_return HtmlAnswer(std::move(document));
}

std::optional<QString> HtmlReader::parseActionUrl(const HtmlAnswer& answer) {
  const HtmlDocument* document = answer.document();
  if (document == nullptr) return std::nullopt;
  const auto form = document->root().firstDescendant(
      [](const HtmlElement& e) { return e.tagName() == QLatin1String("form"); });
  // A body without a form is an error, while no body at all was answered with nothing above.
  if (!form) throw HtmlReadError("The answer has no form");
  return form->attribute("action");
}

std::optional<QString> HtmlReader::parseJsonFromHttpResponse(const HtmlAnswer& answer) {
  const HtmlDocument* document = answer.document();
  if (document == nullptr) throw HtmlReadError("The answer has no page configuration");
  const auto documentBody = document->body();
  std::optional<HtmlElement> data;
  if (documentBody) {
    data = documentBody->firstDescendant(
        [](const HtmlElement& e) { return e.hasClass(QStringLiteral("trlData")); });
  }
  if (!data) throw HtmlReadError("The answer has no page configuration");
  return data->attribute("value");
}

QStringList HtmlReader::cookiePieces(const Headers& headers) {
  QStringList pieces;
  if (!headers) return pieces;
  for (const auto& [name, value] : *headers) {
    if (!name || name->toLower() != QLatin1String("set-cookie")) continue;
    // Cuts off the cookie's attributes: "A=1; Path=/" gives "A=1". A header without a value still
    // adds an empty piece.
    pieces.append(value ? value->section(QLatin1Char(';'), 0, 0) : QString());
  }
  return pieces;
}

QString HtmlReader::parseCookies(const Headers& headers) {
  QString text;
  for (const QString& piece : cookiePieces(headers)) text += piece + QStringLiteral("; ");
  // Trimming removes the space after the last piece but leaves its semicolon.
  return text.trimmed();
}

std::optional<JsonErrorModel> HtmlReader::parseErrorJson(const HtmlAnswer& answer) {
  const HtmlDocument* document = answer.document();
  if (document == nullptr) return std::nullopt;
  const auto element = document->root().firstDescendant(
      [](const HtmlElement& e) { return e.attribute("id") == QLatin1String("errJson"); });
  if (!element) return std::nullopt;
  const auto value = element->attribute("value");
  if (!value) return std::nullopt;
  return JsonErrorModel::fromText(value->toUtf8());
}

// Relies on a fixed layout of each entry: the first child carries the image address, and the title
// is the first child of the first child of the second. Only the description may be missing and is
// then empty. A single entry that lacks another part throws, so no partial list is returned.
QList<TRLDeviceModel> HtmlReader::extractDeviceList(const HtmlAnswer& answer) {
  QList<TRLDeviceModel> devices;
  const HtmlDocument* document = answer.document();
  if (document == nullptr) return devices;
  const auto entries = document->root().descendants(
      [](const HtmlElement& e) { return e.hasClass(QStringLiteral("device-list")); });
  for (const HtmlElement& entry : entries) {
    TRLDeviceModel device;
    const QString onclick = required(entry.attribute("onclick"), "onclick");
    // Every digit of the handler text is joined into the id, wherever it stands: "pick(4, 27)"
    // would give "427".
    for (const QChar c : onclick) {
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) device.id.append(c);
    }
    device.imageUrl = required(requiredChild(entry, 0, "image").attribute("src"), "image address");
    const HtmlElement titleBox = requiredChild(entry, 1, "title");
    device.title = requiredChild(requiredChild(titleBox, 0, "title"), 0, "title").text().trimmed();
    const auto description = entry.firstDescendant(
        [](const HtmlElement& e) { return e.hasClass(QStringLiteral("dev-desc")); });
    device.description = description ? description->text().trimmed() : QString();
    // The words are matched with their case, and "Card" is tested first, so it wins when both
    // occur. These two kinds replace the collected digits with a fixed id; note that the
    // creditCard type carries the id "debitCard".
    if (onclick.contains(QLatin1String("Card"))) {
      device.type = TRLDeviceType::creditCard;
      device.id = QStringLiteral("debitCard");
    } else if (onclick.contains(QLatin1String("Letter"))) {
      device.type = TRLDeviceType::letter;
      device.id = QStringLiteral("letter");
    } else {
      device.type = TRLDeviceType::device;
    }
    devices.append(device);
  }
  return devices;
}

bool HtmlReader::isLetterFlowSuccess(const HtmlAnswer& answer) {
  return hasElementWithId(answer, "skelmar-letter-form");
}

bool HtmlReader::shouldSetLoader(const HtmlAnswer& answer) {
  return hasElementWithId(answer, "skelmar-loader-form");
}

// Later inputs overwrite earlier ones of the same name, and a time-out whose input is absent stays
// unset. An input without a name compares unequal to both and is skipped.
PoolerTimeoutModel HtmlReader::getPoolerTimeoutValue(const HtmlAnswer& answer) {
  const HtmlDocument* document = answer.document();
  if (document == nullptr) throw HtmlReadError("The answer has no body");
  PoolerTimeoutModel timeouts;
  const auto inputs = document->root().descendants(
      [](const HtmlElement& e) { return e.tagName() == QLatin1String("input"); });
  for (const HtmlElement& input : inputs) {
    const auto name = input.attribute("name");
    if (name != QLatin1String("deviceTimeout") && name != QLatin1String("transactionTimeout")) {
      continue;
    }
    const auto value = input.attribute("value");
    if (!value) throw HtmlReadError("A time-out input has no value");
    if (name == QLatin1String("deviceTimeout")) {
      timeouts.deviceTimeout = value;
    } else {
      timeouts.transactionTimeout = value;
    }
  }
  return timeouts;
}

std::optional<QString> HtmlReader::getRefId(const HtmlAnswer& answer) {
  const HtmlDocument* document = answer.document();
  if (document == nullptr) return std::nullopt;
  const auto element = document->root().firstDescendant(
      [](const HtmlElement& e) { return e.tagName() == QLatin1String("refid"); });
  if (!element) throw HtmlReadError("The answer has no reference");
  return element->innerHtml();
}

// Rebuilds the query instead of cutting the parameter out, so other parts may change as well: a
// repeated name keeps its first position with its last value, and a name without a value gains
// "=". For example "a=1&session_code=x&b=3&a=2" becomes "a=2&b=3". A URL without a query is
// returned untouched.
QString HtmlReader::removeQueryParameter(const QString& url) {
  QUrl parsed(url);
  if (!parsed.hasQuery()) return url;
  const QUrlQuery query(parsed);
  QList<std::pair<QString, QString>> kept;
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (name == QLatin1String("session_code")) continue;
    auto same =
        std::find_if(kept.begin(), kept.end(), [&](const auto& p) { return p.first == name; });
    if (same != kept.end()) {
      same->second = value;  // one value per name, the last one
    } else {
      kept.append({name, value});
    }
  }
  QStringList parts;
  for (const auto& [name, value] : kept) {
    // The items were fully decoded, so they are encoded again; otherwise an "&" or "=" inside a
    // value would split it.
    parts.append(QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(value)));
  }
  if (parts.isEmpty()) {
    // A null query also removes the "?", which an empty one would leave behind.
    parsed.setQuery(QString());
  } else {
    // Strict mode takes the text as already encoded, so its percent signs are not corrected.
    parsed.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
  }
  return parsed.toString(QUrl::FullyEncoded);
}

}  // namespace rododez::onboarding
