/*
 * Turns a list of source files into a gtest filter by walking the registered tests and joining the
 * full names of those that qualify. A test qualifies when its file ends in a listed path and the
 * filter already given lets it through. The result replaces gtest's global filter flag, so this
 * must happen before RUN_ALL_TESTS reads it.
 */
#include "fakes/test_selection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace rododez::testing {
namespace {

// The parts are views into `text`, so its storage must outlive them. Empty parts are dropped:
// "a,,b" gives "a" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const auto end = text.find(separator);
    if (end != 0) parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts;
}

// gtest's own pattern rule: '*' any run of characters, '?' one character.
bool matchesPattern(std::string_view pattern, std::string_view name) {
  // On a mismatch only the latest '*' is retried, taking one more character, with `resume` marking
  // where its run ends. For "S*e.*e" on "Suite.Case" the first '*' grows to "uit" and the second
  // to "Cas".
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool passesFilter(std::string_view filter, std::string_view name) {
  const auto dash = filter.find('-');
  // Without a dash, `dash` is npos and this takes the whole filter.
  const auto positive = filter.substr(0, dash);
  const auto negative =
      dash == std::string_view::npos ? std::string_view() : filter.substr(dash + 1);
  const auto positives = split(positive, ':');
  bool selected = positives.empty();
  for (const auto pattern : positives) selected = selected || matchesPattern(pattern, name);
  if (!selected) return false;
  for (const auto pattern : split(negative, ':')) {
    if (matchesPattern(pattern, name)) return false;
  }
  return true;
}

bool definedIn(std::string_view path, const std::vector<std::string_view>& sources) {
  for (const auto source : sources) {
    // The strict size comparison comes first because the index of the character before the suffix
    // would otherwise wrap below zero.
    if (path.size() > source.size() && path.ends_with(source) &&
        path[path.size() - source.size() - 1] == '/') {
      return true;
    }
  }
  return false;
}

void selectTestsOfSources() {
  const char* variable = std::getenv("RODODEZ_TEST_SOURCES");
  if (variable == nullptr || *variable == '\0') return;
  const auto sources = split(variable, ',');
  const std::string given = GTEST_FLAG_GET(filter);
  std::string filter;
  const auto& unitTest = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unitTest.total_test_suite_count(); ++s) {
    const auto& suite = *unitTest.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const auto& test = *suite.GetTestInfo(t);
      if (test.file() == nullptr || !definedIn(test.file(), sources)) continue;
      const std::string name = std::string(test.test_suite_name()) + '.' + test.name();
      if (!passesFilter(given, name)) continue;
      if (!filter.empty()) filter += ':';
      filter += name;
    }
  }
  // No test of these sources passes: a filter that matches no name (gtest's names never hold '-'
  // or ':'), so the program runs nothing rather than everything.
  GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
}

}  // namespace rododez::testing
