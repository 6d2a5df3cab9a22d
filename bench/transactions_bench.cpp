// Figures for transaction confirmation: reading a typical payment text and building its panel
// model, and the whole way from the engine's push of a confirmation request to the panel painted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bridge/api/loader.h"
#include "bridge/api/object_converter/qv_event.h"
#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "core_transactions_objects.h"
#include "framework/route/navigator.h"
#include "platform/native_library.h"
#include "platform/task_allocator.h"
#include "shell/core/services/configs_service.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panel_route.h"

namespace {

using namespace rododez;

// Three entries of authorization data and two of the summary make the five rows that the parse
// benchmark checks for.
const QString kPayment = QStringLiteral(
    R"({"transactionid":"P-2024-000123","introduction1_en":"Please check the payment below",)"
    R"("authorizationHeader_en":"Payment order",)"
    R"("authorizationData_en":[{"key":"Recipient","valueText":"Muster AG, Bahnhofstrasse 1, 8001 Zürich"},)"
    R"({"key":"IBAN","valueText":"CH93 0076 2011 6238 5295 7"},)"
    R"({"key":"Execution date","valueText":"","valueDate":{"yetAnotherDate":"2024-03-05T14:07:09.000+01:00"}}],)"
    R"("dataSummary_en":[{"key":"Amount","valueAmount":{"currency":"CHF","value":"1234567","precision":2}},)"
    R"({"key":"Reference","valueText":"Invoice 2024-0042"}]})");

// The engine API shared by the benchmarks. main fills it before they run and empties it
// afterwards.
std::unique_ptr<bridge::CorvexApi>& api() {
  static std::unique_ptr<bridge::CorvexApi> instance;
  return instance;
}

// Sends a JSON command to the control function of the engine library and returns its JSON answer.
// The function is looked up on the first call and kept; if the lookup throws, the next call tries
// again.
QJsonObject standinControl(const QJsonObject& command) {
  using Control = char* (*)(const char*);
  static Control control = [] {
    const auto path = bridge::DynamicLibConstants::enginePath();
    if (!path) throw std::runtime_error(path.error().describe());
    auto library = platform::NativeLibrary::open(*path);
    if (!library) throw std::runtime_error(library.error());
    auto symbol = library->symbol("corvex_standin_control");
    if (!symbol) throw std::runtime_error(symbol.error());
    return reinterpret_cast<Control>(*symbol);
  }();
  const QByteArray request = QJsonDocument(command).toJson(QJsonDocument::Compact);
  char* reply = control(request.constData());
  const QJsonObject answer = QJsonDocument::fromJson(QByteArray(reply)).object();
  // The reply belongs to the caller and goes back to the task allocator. By now it has been copied
  // into the byte array and parsed.
  rdzTaskMemFree(reply);
  return answer;
}

void BM_ParsePaymentAndBuildPanelModel(benchmark::State& state) {
  transactions::TransactionJsonParser parser([] { return QStringLiteral("de_CH"); });
  for (auto _ : state) {
    const bool parsed = parser.fetchAndParseJson(kPayment);
    auto model = transactions::TransactionPanelModel::build(parser, parsed, kPayment);
    // Checked in each iteration, so a payment that is refused or loses a row cannot pass as a fast
    // one.
    if (!parsed || model.rows.size() != 5) state.SkipWithError("the payment was not read");
    benchmark::DoNotOptimize(model);
  }
}
BENCHMARK(BM_ParsePaymentAndBuildPanelModel);

// A megabyte of plain text, and a megabyte as 10 000 rows: what a broken or hostile bank server
// may push. Both are shown whole; only what is on screen is laid out.
QString megabyteOfPlainText() {
  // The size counts UTF-16 units. The sentence has 44 of them, so the loop stops after 23 832
  // repeats at 1 048 608, just past the limit.
  QString text;
  while (text.size() < 1024 * 1024) {
    text += QStringLiteral("Login from a new device, Chrome on Windows. ");
  }
  return text;
}

QString megabyteOfRows() {
  QString rows;
  for (int i = 0; i < 10000; ++i) {
    // A row takes 91 to 94 characters with its comma, from "Row 0" to "Row 9999", so 10 000 rows
    // come to about 939 000 characters.
    rows += QStringLiteral(R"({"key":"Row %1","valueText":"%2"},)")
                .arg(i)
                .arg(QString(60, QLatin1Char('x')));
  }
  // Drops the comma after the last row, which JSON does not allow.
  rows.chop(1);
  return QStringLiteral(
             R"({"transactionid":"BIG","authorizationHeader_en":"Payment","authorizationData_en":[)") +
         rows + QStringLiteral(R"(],"dataSummary_en":[]})");
}

// Packs the request once, then times each push from the control command to the painted panel.
// Closing the panel again happens with the timer paused, so each iteration starts from the
// dashboard.
void BM_PushToPanelPainted(benchmark::State& state, const QString& text) {
  events::DisplayConfirmationRequestEventT request;
  request.text = text.toStdString();
  request.timeout = 60;
  QByteArray bytes;
  auto packed = bridge::QVEvent::toReleasedFlatBuffer(
      request,
      [&bytes](std::uint8_t* block, std::size_t offset,
               std::size_t length) -> std::expected<void, events::EventError> {
        // The table starts at an offset inside the block, so that part is copied out before the
        // whole block is freed; the callback owns the block.
        bytes = QByteArray(reinterpret_cast<const char*>(block + offset),
                           static_cast<qsizetype>(length));
        rdzTaskMemFree(block);
        return {};
      });
  if (!packed) {
    state.SkipWithError("cannot pack the confirmation request");
    return;
  }
  // The packed table travels as base64, since JSON text cannot carry raw bytes.
  const QJsonObject post{
      {"command", "postEvent"}, {"eventId", 40}, {"bytes", QString::fromLatin1(bytes.toBase64())}};

  bridge::CorvexRepo repo(*api());
  QWidget window;
  window.resize(432, 750);
  auto* navigator = new framework::Navigator;
  // Without this the route's animation would be part of the measured time.
  navigator->setTransitionDuration(0);
  // The route's name is what popUntil looks for when the panel is closed.
  navigator->push(new QLabel(QStringLiteral("dashboard")), QStringLiteral("DashboardRoute"));
  transactions::TransactionJsonParser parser([] { return QStringLiteral("de_CH"); });
  transactions::TransactionListener::Params params;
  params.api = api().get();
  params.repo = &repo;
  params.tmsType = QStringLiteral("bottomsheet");
  params.child = navigator;
  params.parser = &parser;
  params.screenContent.title = QStringLiteral("Bestätigung");
  params.screenContent.acceptLabel = QStringLiteral("Bestätigen");
  params.screenContent.declineLabel = QStringLiteral("Ablehnen");
  params.navigateToDashboard = [navigator] {
    navigator->popUntil(
        [](const QString& name) { return name == QLatin1String("DashboardRoute"); });
  };
  params.showPanel = [navigator](QWidget* panel, bool sheet) {
    return transactions::showTransactionPanel(*navigator, panel, sheet);
  };
  // The window is the listener's parent and deletes it at the end of the function.
  auto* listener = new transactions::TransactionListener(std::move(params), &window);
  listener->setGeometry(window.rect());
  window.show();
  QApplication::processEvents();

  for (auto _ : state) {
    // The panel shown before the push is remembered, so the wait below ends on a new panel and not
    // on an old one.
    const QWidget* before = listener->currentPanel();
    standinControl(post);
    // With no panel before the push, the comparison stays true until one exists, so isVisible is
    // not asked of a null pointer.
    while (listener->currentPanel() == before || !listener->currentPanel()->isVisible()) {
      QApplication::processEvents(QEventLoop::AllEvents);
    }
    // repaint paints before it returns, while update would leave the painting to a later turn of
    // the event loop.
    window.repaint();  // one frame: the panel painted
    state.PauseTiming();
    listener->returnToDashboard();
    QApplication::processEvents();
    // processEvents leaves deferred deletions alone. Sending them here frees the closed panel, so
    // panels do not pile up over the iterations.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_PushToPanelPainted, payment, kPayment)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
// The text is built when the benchmark function is called, ahead of its timed loop.
BENCHMARK_CAPTURE(BM_PushToPanelPainted, megabyte_plain, megabyteOfPlainText())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PushToPanelPainted, megabyte_rows, megabyteOfRows())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the application object, which picks its platform as it is built. A platform
  // set by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // The panels take their colours from the configuration of the archive beside the program.
  if (!shell::StorageService::initializeAssetsBundle() ||
      !shell::ConfigsService::init(shell::StorageService())) {
    std::fputs("Cannot read the asset archive beside the program\n", stderr);
    return 1;
  }
  // waitFor turns the event loop until the coroutine is done, so it needs the application object
  // above.
  auto created = QCoro::waitFor(bridge::CorvexApi::create(std::nullopt, std::nullopt));
  if (!created) {
    std::fprintf(stderr, "Cannot create the engine API: %s\n", created.error().describe().c_str());
    return 1;
  }
  api() = std::move(*created);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The holder is a static that would outlive the application object, so the engine API is
  // released here while Qt is still up.
  api().reset();
  return 0;
}
