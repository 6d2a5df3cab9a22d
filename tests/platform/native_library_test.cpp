#include "platform/native_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace rododez::platform {
namespace {

TEST(NativeLibrary, RefusesRelativePaths) {
  const auto library = NativeLibrary::open("libqv_corvex_native.so");
  ASSERT_FALSE(library.has_value());
  EXPECT_NE(library.error().find("relative path"), std::string::npos);
}

TEST(NativeLibrary, ReportsTheLoadersErrorForMissingAndBrokenFiles) {
  const auto missing = NativeLibrary::open(executableDirectory().value() / "no_such_library.so");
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
  const auto library = NativeLibrary::open(executableDirectory().value() / "testengines" /
                                           "libengine_without_factory.so");
  ASSERT_TRUE(library.has_value()) << library.error();
  EXPECT_TRUE(library->symbol("rododez_not_an_engine").has_value());
  EXPECT_FALSE(library->symbol("iqv_corvex_native_factory_create").has_value());
}

// Where the running file cannot be read, a library planted in the working directory under the
// engine's or the network library's name is never what the program finds: the folder is the one
// the program was started from by absolute path, or none at all.
TEST(ExecutableDirectory, NeverFallsBackToTheWorkingDirectory) {
  const auto own = executableDirectory();
  ASSERT_TRUE(own.has_value()) << own.error();
  const std::filesystem::path real = *own / "testengines" / "libengine_without_factory.so";
  const auto planted = std::filesystem::temp_directory_path() /
                       ("rododez_planted_libraries_" + std::to_string(getpid()));
  std::filesystem::remove_all(planted);
  std::filesystem::create_directories(planted);
  for (const char* name : {"libqv_corvex_native.so", "librododez_network.so"}) {
    std::filesystem::copy_file(real, planted / name);
  }
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(planted);
  const std::filesystem::path unreadable = planted / "no-proc" / "self" / "exe";
  for (const char* startedAs : {static_cast<const char*>(nullptr), "rododez", "./rododez"}) {
    SCOPED_TRACE(startedAs == nullptr ? "no start name" : startedAs);
    const auto found = executableDirectoryFrom(unreadable, startedAs);
    ASSERT_FALSE(found.has_value()) << found->string();
    EXPECT_NE(found.error().find("Cannot find the folder of the running program"),
              std::string::npos);
  }
  // Started by an absolute path: that file's folder, wherever the working directory is.
  const auto started = executableDirectoryFrom(unreadable, real.c_str());
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(*started, std::filesystem::canonical(real).parent_path());
  // The running program finds its own folder, not the working directory.
  const auto running = executableDirectory();
  ASSERT_TRUE(running.has_value()) << running.error();
  EXPECT_EQ(*running, *own);
  std::filesystem::current_path(before);
  std::filesystem::remove_all(planted);
}

}  // namespace
}  // namespace rododez::platform
