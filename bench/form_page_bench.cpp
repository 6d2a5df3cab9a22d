// Reading a form page of the identity server into its model: the HTML parse, the form JSON and
// the strict reading of every field, as the flow driver does for each page.

#include "idp/headless_v2/html_page_reader.h"
#include "idp/headless_v2/models/form_model.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

QByteArray escapeAttribute(const QByteArray& text) {
  QByteArray out;
  for (const char c : text) {
    if (c == '"') {
      out.append("&quot;");
    } else if (c == '&') {
      out.append("&amp;");
    } else if (c == '<') {
      out.append("&lt;");
    } else {
      out.append(c);
    }
  }
  return out;
}

// A page of about 50 KB: a form with many fields of every common kind, error texts, and the
// surrounding markup a real login page carries.
QByteArray makePage() {
  QByteArray fields;
  for (int i = 0; i < 38; ++i) {
    if (i > 0) fields.append(',');
    fields.append(
        QString::fromUtf8(
            R"j({"key":"field%1","attName":"attr%1","type":"%2","value":null,)j"
            R"j("name":{"en":"Feld Nummer %1 – Übersicht","tr":"Alan %1","de":"Feld %1"},)j"
            R"j("placeholder":{"en":"Bitte ausfüllen (%1)"},"isClicked":false,)j"
            R"j("attributes":{"minLength":2,"maxLength":64,"regex":"^[A-Za-z0-9 .-]+$",)j"
            R"j("saveInputs":true,"capitalize":false,"optional":false},)j"
            R"j("error":{"errorCode":"E%1","title":{"en":"Ungültige Eingabe"},)j"
            R"j("errorMessage":{"en":"Bitte prüfen Sie das Feld %1."},"severe":false,)j"
            R"j("buttons":[{"text":{"en":"OK"},"action":"ok","includeInFormElement":"false"}]}})j")
            .arg(i)
            .arg(i % 3 == 0 ? QStringLiteral("password") : QStringLiteral("text"))
            .toUtf8());
  }
  const QByteArray form =
      R"({"formId":"login-form","formDisplayTitle":{"en":"Anmeldung"},"formDescription":{"en":"Willkommen"},)"
      R"("formDisplayHeader":true,"formInputs":[)" +
      fields +
      R"(],"formDisplayButtons":[{"text":{"en":"Weiter"},"action":"submit","includeInFormElement":"true"}]})";
  QByteArray page =
      "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Anmeldung</title>"
      "<link rel=\"stylesheet\" href=\"/css/login.css\"></head><body><div class=\"login-pf-page\">";
  while (page.size() < 12000) {
    page.append(
        "<div class=\"row\"><span class=\"label\">Hinweis</span><p>Ihre Sicherheit ist uns "
        "wichtig. "
        "Geben Sie Ihre Zugangsdaten nie weiter.</p></div>");
  }
  page.append(
      "<form id=\"kc-form\" "
      "action=\"https://idp.example/login-actions/authenticate?session_code=abc\" "
      "method=\"post\"><input type=\"hidden\" id=\"jsonInput\" name=\"jsonInput\" value=\"");
  page.append(escapeAttribute(form));
  page.append("\"></form></div></body></html>");
  return page;
}

void BM_ReadFormPage(benchmark::State& state) {
  const QByteArray page = makePage();
  for (auto _ : state) {
    const rododez::idp::HtmlPage read = rododez::idp::readHtmlPage(page);
    rododez::idp::FormModel form = rododez::idp::FormModel::fromJson(*read.formJson);
    benchmark::DoNotOptimize(form);
  }
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * page.size());
}
BENCHMARK(BM_ReadFormPage)->Unit(benchmark::kMicrosecond);

// The two halves on their own: the HTML parse, then the form JSON into its model.
void BM_ParseHtmlOnly(benchmark::State& state) {
  const QByteArray page = makePage();
  for (auto _ : state) benchmark::DoNotOptimize(rododez::idp::readHtmlPage(page));
}
BENCHMARK(BM_ParseHtmlOnly)->Unit(benchmark::kMicrosecond);

void BM_ReadFormJsonOnly(benchmark::State& state) {
  const QByteArray json = *rododez::idp::readHtmlPage(makePage()).formJson;
  for (auto _ : state) benchmark::DoNotOptimize(rododez::idp::FormModel::fromJson(json));
}
BENCHMARK(BM_ReadFormJsonOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
