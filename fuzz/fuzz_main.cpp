// The driver every fuzz target links: it runs fuzzOne over each input named on the command line.
// A file is one input; a folder runs each file in it, sorted by name. Without arguments the input
// is read from standard input. AFL++ starts it with one file per execution; the corpus tests
// start it with the target's seed folder.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <QtGlobal>

#include "fuzz/fuzz_target.h"

namespace {

std::vector<std::uint8_t> readAll(std::istream& in) {
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void runOne(const std::vector<std::uint8_t>& input) {
  fuzzOne(input.empty() ? nullptr : input.data(), input.size());
}

bool runPath(const std::filesystem::path& path, int& count) {
  if (std::filesystem::is_directory(path)) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      if (!runPath(file, count)) return false;
    }
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << '\n';
    return false;
  }
  runOne(readAll(in));
  ++count;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The readers' warnings about refused inputs would only slow the fuzzer down.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  if (argc < 2) {
    runOne(readAll(std::cin));
    return 0;
  }
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    if (!runPath(argv[i], count)) return 2;
  }
  if (argc > 2 || std::filesystem::is_directory(argv[1])) {
    std::cout << count << " inputs run without a fault\n";
  }
  return 0;
}
