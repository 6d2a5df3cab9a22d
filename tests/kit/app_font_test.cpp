/*
 * Installs the application font under several configurations and compares the reported success and
 * the family then in use; the choice holds for the whole process, so the default is put back last.
 */
#include "shell/core/services/app_font.h"

#include <gtest/gtest.h>

#include <optional>

namespace rododez::kit {
namespace {

TEST(AppFontTest, TheConfiguredFamilyIsUsedWhereTheSystemHasIt) {
  struct Case {
    const char* name;
    std::optional<config::FontConfig> fontConfig;
    bool installed;
    QString family;  // empty: not checked
  };
  const Case cases[] = {
      {"no configuration", std::nullopt, true, "Inter"},
      {"local font off", config::FontConfig{false, QString("DejaVu Sans")}, true, "Inter"},
      {"local font on", config::FontConfig{true, QString("DejaVu Sans")}, true, "DejaVu Sans"},
      {"family not installed", config::FontConfig{true, QString("No Such Family")}, false, "Inter"},
      {"no family named", config::FontConfig{true, std::nullopt}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A family that is not installed gives false, yet the application is not left without a font:
    // "Inter" is in use afterwards.
    EXPECT_EQ(shell::AppFont::install(c.fontConfig), c.installed);
    if (!c.family.isEmpty()) {
      EXPECT_EQ(shell::AppFont::currentFamily(), c.family);
    }
  }
  ASSERT_TRUE(shell::AppFont::install());  // the other tests expect the bundled family
}

}  // namespace
}  // namespace rododez::kit
