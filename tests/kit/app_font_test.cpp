#include "shell/core/services/app_font.h"

#include <gtest/gtest.h>

#include <optional>

namespace rododez::shell {
namespace {

TEST(AppFontTest, TheConfiguredFamilyIsUsedWhereTheSystemHasIt) {
  struct Case {
    const char* name;
    std::optional<FontConfig> config;
    bool installed;
    QString family;  // empty: not checked
  };
  const Case cases[] = {
      {"no configuration", std::nullopt, true, "Inter"},
      {"local font off", FontConfig{false, QString("DejaVu Sans")}, true, "Inter"},
      {"local font on", FontConfig{true, QString("DejaVu Sans")}, true, "DejaVu Sans"},
      {"family not installed", FontConfig{true, QString("No Such Family")}, false, "Inter"},
      {"no family named", FontConfig{true, std::nullopt}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppFont::install(c.config), c.installed);
    if (!c.family.isEmpty()) {
      EXPECT_EQ(AppFont::currentFamily(), c.family);
    }
  }
  ASSERT_TRUE(AppFont::install());  // the other tests expect the bundled family
}

}  // namespace
}  // namespace rododez::shell
