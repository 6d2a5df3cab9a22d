// Servers that misbehave at the transport level, met by both web flows through the real
// transport and the stand-in engine: a page that never ends, an answer cut off mid-way, a page
// nested too deeply to read, and redirects that lead back to themselves. Each must end in a clear
// error, never in a hang, a crash or a flow that goes on as if nothing happened.

#include <QCoroTask>
#include <atomic>
#include <functional>
#include <string>

#include "idp/idp_flow_fixture.h"
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"
#include "onboarding/trellu_domain/failures.h"

namespace rododez::testing {
namespace {

// The engine's answer status of an HTTP request that ran out of time.
constexpr int kEngineTimeout = 4;

// A server whose every page misbehaves in its own way.
class HostileServer {
 public:
  HostileServer() {
    auto& routes = server_.routes();
    // Sends the start of a page and then more of it, for ever (until the reader gives up).
    routes.Get("/endless", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/html", [](std::size_t, httplib::DataSink& sink) {
        static const std::string chunk = "<html><body>" + std::string(64 * 1024, 'x');
        const bool written = sink.write(chunk.data(), chunk.size());
        if (written) endlessBytes() += static_cast<qint64>(chunk.size());
        return written;
      });
    });
    // Promises 100 000 bytes, sends a few and closes the connection.
    routes.Get("/cut", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(100000, "text/html",
                                    [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write("<html><body><form", 17);
                                      return false;
                                    });
    });
    // A page whose elements nest 200 000 deep (600 KB): readers that recursed once per level
    // crashed on it.
    routes.Get("/deep", [](const httplib::Request&, httplib::Response& response) {
      std::string page = "<html><body><form action='/next'>";
      for (int i = 0; i < 200000; ++i) page += "<b>";
      response.set_content(page, "text/html");
    });
    // Redirects to itself.
    routes.Get("/loop", [this](const httplib::Request&, httplib::Response& response) {
      ++loops_;
      response.status = 302;
      response.set_header("Location", (origin() + "/loop").toStdString());
    });
    // A form page whose post is answered with a redirect into the loop.
    routes.Get("/start", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          FakeIdpServer::page(origin() + "/post", formJson("hostile-form")).toStdString(),
          "text/html");
    });
    routes.Post("/post", [this](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", (origin() + "/loop").toStdString());
    });
    server_.start();
  }

  [[nodiscard]] QString origin() const { return server_.origin(); }
  [[nodiscard]] int loops() const { return loops_; }
  // Bytes of the endless page written so far.
  static std::atomic<qint64>& endlessBytes() {
    static std::atomic<qint64> bytes = 0;
    return bytes;
  }

 private:
  HttpsTestServer server_;
  std::atomic<int> loops_ = 0;
};

class HostileServerTest : public IdpFlowTest {
 protected:
  HostileServer hostile_;
};

// The identity-provider flow, started at each misbehaving page (or posting into the loop).
TEST_F(HostileServerTest, TheFormFlowEndsInItsErrorPopup) {
  struct Case {
    const char* name;
    const char* path;
    bool submit;  // the first page is read; its post meets the misbehaviour
  };
  const Case cases[] = {
      {"a page that never ends", "/endless", false},
      {"an answer cut off mid-way", "/cut", false},
      {"a redirect to itself", "/loop", false},
      {"a post redirected into a loop", "/start", true},
      {"a page nested too deeply to read", "/deep", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    popups_.clear();
    successes_.clear();
    idp::HeadlessV2ConfigModel config = config_;
    config.baseAuthUrl = hostile_.origin() + QString::fromLatin1(c.path);
    auto driver = makeDriver(idp::JsonFormScope::login, std::nullopt, config);
    start(*driver);
    if (c.submit) {
      ASSERT_TRUE(popups_.empty());
      ASSERT_TRUE(driver->currentForm());
      fillAndSubmit(*driver, {});
    }
    ASSERT_TRUE(runUntil([&] { return !popups_.empty(); }));
    settle();
    EXPECT_FALSE(driver->state().isLoading);
    EXPECT_TRUE(successes_.empty());
    EXPECT_EQ(popups_.size(), 1U);
    // The flow's own "severe" popup, not the network one: the server answered, wrongly.
    EXPECT_EQ(popups_.front().message.value_or(QString()), QStringLiteral("Something went wrong!"));
  }
  // A page that trickles on for ever ends at the engine's request time-out: the network popup,
  // with its retry.
  popups_.clear();
  idp::HeadlessV2ConfigModel config = config_;
  config.baseAuthUrl = hostile_.origin() + QStringLiteral("/endless");
  auto driver = makeDriver(idp::JsonFormScope::login, std::nullopt, config);
  standinControl({{"command", "scriptReply"}, {"requestId", 147}, {"status", kEngineTimeout}});
  start(*driver);
  ASSERT_EQ(popups_.size(), 1U);
  EXPECT_EQ(popups_.front().message.value_or(QString()), textConfig_.networkPopup.message);
  EXPECT_FALSE(driver->state().isLoading);
  EXPECT_TRUE(successes_.empty());

  // The endless page was read up to the engine's cap on an answer's size, no further.
  EXPECT_GE(HostileServer::endlessBytes(), 32 * 1024 * 1024);
  EXPECT_LT(HostileServer::endlessBytes(), 64 * 1024 * 1024);
  // Every redirect was followed at most once: none is chased round the loop.
  EXPECT_LE(hostile_.loops(), 2);
}

// The onboarding repository's first request against each misbehaving page.
TEST_F(HostileServerTest, TheOnboardingRepositoryFailsItsRequest) {
  for (const char* path : {"/endless", "/cut", "/loop", "/deep"}) {
    SCOPED_TRACE(path);
    onboarding::TrelluRepoImpl repository(hostile_.origin() + QString::fromLatin1(path), repo_,
                                          bridge::httpRequestConstantBytes());
    const auto pages = QCoro::waitFor(repository.getPages());
    ASSERT_FALSE(pages.has_value());
    // The failure the onboarding screens report as a failed exchange with the bank.
    EXPECT_TRUE(pages.error().is<onboarding::TrelluEventFailure>());
  }
  // Stopped by the engine's request time-out, it is the time-out failure.
  onboarding::TrelluRepoImpl repository(hostile_.origin() + QStringLiteral("/endless"), repo_,
                                        bridge::httpRequestConstantBytes());
  standinControl({{"command", "scriptReply"}, {"requestId", 147}, {"status", kEngineTimeout}});
  const auto pages = QCoro::waitFor(repository.getPages());
  ASSERT_FALSE(pages.has_value());
  EXPECT_TRUE(pages.error().is<onboarding::HttpRequestTimeoutFailure>());
}

}  // namespace
}  // namespace rododez::testing
