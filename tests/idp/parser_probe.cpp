// Started in the page parser's place by parser_process_test: writes a megabyte on its standard
// error, then on its standard output the name of every variable of its environment (never a value:
// a test that fails prints them) and the blocked and ignored signals of its status, as the system
// shows them to the process itself.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

extern char** environ;

int main() {
  const std::string noise(4096, '!');
  for (int i = 0; i < 256; ++i) {
    if (write(STDERR_FILENO, noise.data(), noise.size()) < 0) return 1;
  }
  std::string report = "environment:";
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    report += ' ';
    report += entry.substr(0, entry.find('='));
  }
  report += '\n';
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) report += line + '\n';
  }
  return std::fwrite(report.data(), 1, report.size(), stdout) == report.size() ? 0 : 1;
}
