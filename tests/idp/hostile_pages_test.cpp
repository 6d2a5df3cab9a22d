// Pages built to make the HTML parser run without end, take all memory or end the process, read
// the way both web flows read them: each ends in a refusal (the flow's failure) or is read, within
// the bounds of processor time and memory, and the program goes on.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "fakes/event_loop.h"
#include "fakes/parse_deadline.h"
#include "html/html_tree.h"
#include "html/parser_process.h"
#include "idp/headless_v2/html_page_reader.h"
#include "onboarding/trellu_data/html/html_reader.h"

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::testing::hostile_pages {
namespace {

using Clock = std::chrono::steady_clock;

// The form both readers look for; a page that is read must give it back.
const QByteArray kForm =
    "<form action='/next'><input id='jsonInput' value='{\"formId\":\"f\"}'></form>";

// `unit(i)` repeated after `prefix` until the page, `suffix` included, is as large as a page may
// be.
QByteArray fill(const QByteArray& prefix, const std::function<QByteArray(int)>& unit,
                const QByteArray& suffix = kForm) {
  QByteArray page = prefix;
  page.reserve(html::kMaxHtmlBytes);
  for (int i = 0;; ++i) {
    const QByteArray next = unit(i);
    if (page.size() + next.size() + suffix.size() > html::kMaxHtmlBytes) break;
    page += next;
  }
  return page + suffix;
}

QByteArray repeated(const QByteArray& unit) {
  return fill({}, [&unit](int) { return unit; });
}

// Eight formatting elements, each of its own, closed in the wrong order.
QByteArray adoptionUnit(int i) {
  QByteArray unit;
  for (int k = 0; k < 8; ++k) unit += "<b id=" + QByteArray::number(i * 8 + k) + "><dl>";
  return unit + QByteArray("</b></dl>").repeated(8);
}

enum class Outcome { refusedOrRead, read };

struct Case {
  const char* what;
  QByteArray page;
  Outcome expected;
};

std::vector<Case> hostileCases() {
  QByteArray memoryPage = "<div>";
  for (int k = 0; k < 1000; ++k) memoryPage += "<b id=" + QByteArray::number(k) + ">";
  memoryPage += "</div>" + QByteArray("<p>x</p>").repeated(4000);
  QByteArray adoptionInDivision = "<div>";
  for (int i = 0; adoptionInDivision.size() < 170000; ++i) adoptionInDivision += adoptionUnit(i);
  adoptionInDivision += QByteArray("<p>x</p>").repeated(4000);
  return {
      // Nested without end once parsed, past every rule a scan of the tags could follow.
      {"formatting left open by the adoption agency", fill({}, adoptionUnit),
       Outcome::refusedOrRead},
      {"paragraphs closed by hr", repeated("<p><hr><q>"), Outcome::refusedOrRead},
      {"paragraphs closed by isindex", repeated("<p><isindex><q>"), Outcome::refusedOrRead},
      {"paragraphs closed by xmp", repeated("<p><xmp></xmp><q>"), Outcome::refusedOrRead},
      {"paragraphs closed by a table after a doctype",
       fill("<!DOCTYPE html>", [](int) { return QByteArray("<p><table></table><q>"); }),
       Outcome::refusedOrRead},
      {"dialog", repeated("<dialog><div></dialog>"), Outcome::refusedOrRead},
      {"menuitem", repeated("<menuitem><span></menuitem>"), Outcome::refusedOrRead},
      {"annotation-xml without an HTML encoding",
       fill("<math>", [](int) { return QByteArray("<annotation-xml><svg><desc><div>"); }),
       Outcome::refusedOrRead},
      {"raw text inside a frame set",
       fill("<frameset>", [](int) { return QByteArray("<noframes><frameset>"); }),
       Outcome::refusedOrRead},
      {"raw text inside a template", repeated("<template><style></template><div>"),
       Outcome::refusedOrRead},
      {"captions in header cells", repeated("<table><th><caption></tr>"), Outcome::refusedOrRead},
      // Every paragraph copies the thousand formatting elements the division left open.
      {"formatting copied into every paragraph", memoryPage, Outcome::refusedOrRead},
      {"adoption inside a division before paragraphs", adoptionInDivision, Outcome::refusedOrRead},
      // gumbo as Debian builds it asserts on these and ends the process.
      {"CDATA in a table", "<table><math><mi><![CDATA[>]]>-", Outcome::refusedOrRead},
      {"select in a title in a header cell", "<table><svg><th><TITLE><select></table>",
       Outcome::refusedOrRead},
      // Real pages of these shapes were refused, or took long, before they reached the parser.
      {"a megabyte of comments", repeated("<!---->"), Outcome::read},
      {"comments with blanks",
       "<div>" + QByteArray("<!-- --><span>x</span>").repeated(6947) + "</div>" + kForm,
       Outcome::read},
      {"ruby texts without end tags",
       "<ruby>" + QByteArray("<rt>x").repeated(300) + "</ruby>" + kForm, Outcome::read},
      {"self-closed anchors", QByteArray("<a href='/a'/>x ").repeated(400) + kForm, Outcome::read},
      {"unclosed anchors", QByteArray("<a href='/a'>x ").repeated(400) + kForm, Outcome::read},
      {"repeated nobr", QByteArray("<nobr>x ").repeated(400) + kForm, Outcome::read},
      {"repeated buttons", QByteArray("<button>x ").repeated(400) + kForm, Outcome::read},
  };
}

struct Result {
  std::optional<std::chrono::milliseconds> took;
  bool refused = false;
  bool formFound = false;
};

// The identity-provider flow's reading: the page parsed in the background, then read.
QCoro::Task<void> readAsIdentityFlow(QByteArray page, Result& result) {
  const auto start = Clock::now();
  auto parsing = html::parseHtml(std::move(page));
  const html::HtmlParse parsed = co_await parsing;
  if (parsed) {
    const idp::HtmlPage read = idp::readHtmlPage(*parsed.tree);
    result.formFound = read.postUrl == QStringLiteral("/next") &&
                       read.formJson == QByteArray("{\"formId\":\"f\"}");
  } else {
    result.refused = true;
  }
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The onboarding flow's reading: the answer parsed in the background, then read.
QCoro::Task<void> readAsOnboardingFlow(QByteArray page, Result& result) {
  const auto start = Clock::now();
  auto reading = onboarding::HtmlAnswer::read(onboarding::Body(std::move(page)));
  try {
    const onboarding::HtmlAnswer answer = co_await reading;
    result.formFound = onboarding::HtmlReader::parseActionUrl(answer) == QStringLiteral("/next");
  } catch (const onboarding::HtmlReadError&) {
    result.refused = true;
  }
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Lifts the parser's wall-clock deadline while it lives: on a busy machine a page that must be read
// meets it long before its parser has had the processor time it needs (the megabyte of comments
// takes a third of a second of it), and a refusal then says nothing about the page. What is left
// are the parser's own bounds on processor time and memory, which a page meets for its own sake
// only.
class DeadlineLifted : public ParseDeadlineFor {
 public:
  DeadlineLifted() : ParseDeadlineFor(std::chrono::minutes(10)) {}
};

// Both flows read every page of `cases` that is expected to end as `which` at once, as pages of
// several flows may come at once; each waits for its own parser.
void readAtOnce(const std::vector<Case>& cases, Outcome which, std::vector<Result>& identity,
                std::vector<Result>& onboarding) {
  std::vector<std::size_t> chosen;
  std::vector<QCoro::Task<void>> reading;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].expected != which) continue;
    ASSERT_LE(cases[i].page.size(), html::kMaxHtmlBytes) << cases[i].what;
    chosen.push_back(i);
    reading.push_back(readAsIdentityFlow(cases[i].page, identity[i]));
    reading.push_back(readAsOnboardingFlow(cases[i].page, onboarding[i]));
  }
  const auto allDone = [&] {
    for (const std::size_t i : chosen) {
      if (!identity[i].took || !onboarding[i].took) return false;
    }
    return true;
  };
  ASSERT_TRUE(runUntil(allDone, std::chrono::minutes(3)));
}

TEST(HostilePages, EachIsRefusedOrReadWithinTheBoundsInBothFlows) {
  const std::vector<Case> cases = hostileCases();
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  std::vector<Result> identity(cases.size());
  std::vector<Result> onboarding(cases.size());
  // The hostile pages under the program's own deadline (not the tests' longer one), which may end
  // them too: each waits for at most that long, however busy the machine is.
  const auto start = Clock::now();
  {
    const ParseDeadlineFor programs(html::kParseDeadline);
    readAtOnce(cases, Outcome::refusedOrRead, identity, onboarding);
  }
  const auto hostileTook = Clock::now() - start;
  if (HasFatalFailure()) return;
  // Then the pages that must be read, bound by the parser's own limits alone.
  {
    const DeadlineLifted lifted;
    readAtOnce(cases, Outcome::read, identity, onboarding);
  }
  if (HasFatalFailure()) return;
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    for (const Result* result : {&identity[i], &onboarding[i]}) {
      // A hostile page that is read is read as gumbo builds it (where the form lands then is
      // gumbo's business); the shapes of real pages must be read, form and all.
      if (cases[i].expected == Outcome::read) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitized parser runs several times slower and may meet its processor-time bound: there
        // a page to be read may be refused, never read wrongly.
        if (result->refused) continue;
#else
        EXPECT_FALSE(result->refused);
#endif
        EXPECT_TRUE(result->formFound);
      }
    }
  }
  // Every parser stops at two seconds of processor time (the hard limit kills it one later); the
  // waiting threads run four at a time.
  const double parsers = 2.0 * static_cast<double>(cases.size());
  const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                     seconds(before.ru_stime);
  EXPECT_LE(cpu, parsers * 3.0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The deadline holds the reading of the hostile pages to a few seconds a page (sanitized parsers
  // run several times slower, so there only the processor time is held).
  const auto hostile =
      static_cast<double>(2 * std::ranges::count(cases, Outcome::refusedOrRead, &Case::expected));
  EXPECT_LT(hostileTook, std::chrono::seconds(static_cast<int>(hostile / 4.0 + 1.0) * 6));
#else
  (void)hostileTook;
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The largest parser stayed within its address space of 256 MiB (the sanitizers' builds bound
  // only what the parser allocates: their shadow memory needs far more address space).
  EXPECT_LE(after.ru_maxrss, 256 * 1024);
#endif
}

TEST(HostilePages, TheParserIsTakenFromBesideTheProgramNeverFromTheWorkingFolder) {
  // A parser in the working folder would answer with an empty html element.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile impostor(QDir(folder.path()).filePath(QString::fromLatin1(html::compact::kParserProgram)));
  ASSERT_TRUE(impostor.open(QIODevice::WriteOnly));
  impostor.write("#!/bin/sh\nprintf 'RDZH\\001\\000\\000\\000'\n");
  impostor.close();
  impostor.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  const QByteArray page = "<html><body>" + kForm;
  std::optional<idp::HtmlPage> read;
  try {
    read = idp::readHtmlPage(page);
  } catch (const html::HtmlRefused&) {
  }
  ASSERT_TRUE(QDir::setCurrent(previous));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->postUrl, QStringLiteral("/next"));
}

}  // namespace
}  // namespace rododez::testing::hostile_pages
