#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "html/html_tree.h"

namespace rododez::idp {

// What the form flow reads out of a page of the identity server, each the first in document order
// inside the body: the text of the <p id="error-msg"> element, the "action" of the first <form>,
// the "value" of <input id="jsonInput">, and the values of the inputs named "access_token" and
// "code". Texts are UTF-8 as the page is.
struct HtmlPage {
  std::optional<QString> errorText;
  std::optional<QString> postUrl;
  std::optional<QByteArray> formJson;
  std::optional<QString> accessToken;
  std::optional<QString> code;
};

// Reads a page parsed as HTML5 (a broken page still parses; missing parts stay none).
HtmlPage readHtmlPage(const html::HtmlTree& tree);
// Parses the page and reads it, waiting for the parser (tests and tools; the flow parses with
// html::parseHtml). Throws html::HtmlRefused for a page too large, too deeply nested or too costly
// to parse.
HtmlPage readHtmlPage(const QByteArray& utf8);

}  // namespace rododez::idp
