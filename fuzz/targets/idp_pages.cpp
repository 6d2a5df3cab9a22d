// What the identity-provider form flow reads from the identity server: a page as HTML5 and the
// form JSON it carries, and the form, error and configuration JSON texts on their own. The first
// byte chooses the reader ("0" a page, "1" a form, "2" an error, "3" the configuration). A page too
// large or too deeply nested is refused. What a form writes must read back into a form that writes
// the same text (the writer leaves out what it does not post back, such as further languages of a
// text).

#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "html/html_tree.h"
#include "idp/headless_v2/html_page_reader.h"
#include "idp/headless_v2/models/form_model.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"
#include "idp/headless_v2/models/ordered_json.h"

namespace {

using namespace rododez::idp;

void readForm(const QByteArray& utf8) {
  try {
    const QByteArray written = FormModel::fromJson(utf8).toJson();
    if (FormModel::fromJson(written).toJson() != written) std::abort();
  } catch (const FormReadError&) {
  } catch (const JsonFormatError&) {
  }
}

}  // namespace

int fuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  switch (data[0] % 4) {
    case 0:
      try {
        const HtmlPage page = readHtmlPage(bytes);
        if (page.formJson) readForm(*page.formJson);
      } catch (const rododez::html::HtmlRefused&) {
      }
      break;
    case 1: readForm(bytes); break;
    case 2: try { (void)FormErrorModel::fromJson(QString::fromUtf8(bytes));
      } catch (const FormReadError&) {
      } catch (const JsonFormatError&) {
      }
      break;
    default: try { (void)HeadlessV2ConfigModel::fromJson(QString::fromUtf8(bytes));
      } catch (const FormReadError&) {
      } catch (const JsonFormatError&) {
      }
      break;
  }
  return 0;
}
