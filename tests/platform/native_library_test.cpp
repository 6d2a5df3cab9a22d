#include "platform/native_library.h"

#include <gtest/gtest.h>

#include <fstream>

namespace rododez::platform {
namespace {

TEST(NativeLibrary, RefusesRelativePaths) {
  const auto library = NativeLibrary::open("libqv_corvex_native.so");
  ASSERT_FALSE(library.has_value());
  EXPECT_NE(library.error().find("relative path"), std::string::npos);
}

TEST(NativeLibrary, ReportsTheLoadersErrorForMissingAndBrokenFiles) {
  const auto missing = NativeLibrary::open(executableDirectory() / "no_such_library.so");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("no_such_library.so"), std::string::npos);

  const auto brokenPath = std::filesystem::temp_directory_path() / "rododez_not_a_library.so";
  std::ofstream(brokenPath) << "not an ELF file";
  const auto broken = NativeLibrary::open(brokenPath);
  ASSERT_FALSE(broken.has_value());
  EXPECT_FALSE(broken.error().empty());
  std::filesystem::remove(brokenPath);
}

TEST(NativeLibrary, FindsExportedSymbolsOnly) {
  const auto library =
      NativeLibrary::open(executableDirectory() / "testengines" / "libengine_without_factory.so");
  ASSERT_TRUE(library.has_value()) << library.error();
  EXPECT_TRUE(library->symbol("rododez_not_an_engine").has_value());
  EXPECT_FALSE(library->symbol("iqv_corvex_native_factory_create").has_value());
}

}  // namespace
}  // namespace rododez::platform
