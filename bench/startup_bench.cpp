// Start-up figures of the built program beside a bare Qt window with one label, both run as fresh
// processes offscreen with fresh storage: process start to the first frame (the splash for the
// program), to the program's first routed screen, and resident memory once idle. The times come
// from marks the programs write when RODODEZ_STARTUP_MARKS names a file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Set by main before any benchmark runs; the programs to start are looked up in this folder.
std::string binDir;

// The monotonic clock is shared by all processes of the machine, so a mark written by a child can
// be subtracted from a time taken here.
long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Keeps the first time seen for a name, as emplace does not replace an entry. A file that does not
// exist yet gives an empty map, which the polling loop takes as "not there yet".
std::map<std::string, long long> readMarks(const fs::path& file) {
  std::map<std::string, long long> marks;
  std::ifstream in(file);
  std::string name;
  long long at = 0;
  while (in >> name >> at) marks.emplace(name, at);
  return marks;
}

// Reads the number out of a line such as "VmRSS:   51200 kB": stol skips the blanks and stops
// before the unit, giving 51200. The result is -1 when the process has no such line.
long residentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Run {
  double firstFrameMs = 0;
  std::optional<double> lastMarkMs;
  long rssKb = 0;
};

// Starts `program` with fresh storage, waits for `lastMark` (then idles a moment), reads its
// memory and stops it.
std::optional<Run> startOnce(const std::string& program, const std::string& lastMark,
                             std::string& error) {
  // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
  // array.
  char pattern[] = "/tmp/rododez-startup-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error = "cannot make a folder";
    return std::nullopt;
  }
  const fs::path home = pattern;
  const fs::path marks = home / "marks";
  std::vector<std::string> env;
  // The inherited values are dropped before the new ones are added, so each of these names appears
  // once in the child's environment.
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("RODODEZ_STARTUP_MARKS=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + home.string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("RODODEZ_STARTUP_MARKS=" + marks.string());
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so they are taken after the last push_back: a
  // growing vector would move the strings and leave them dangling.
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::vector<char*> argv{path.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output is thrown away so that it does not mix with the benchmark report.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Taken right before the spawn, so creating and loading the process counts towards the first
  // frame.
  const long long started = monotonicNs();
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly. There is no child to stop here, just the folder
  // to remove.
  if (spawned != 0) {
    error = "cannot start " + program;
    fs::remove_all(home);
    return std::nullopt;
  }
  std::optional<Run> run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    auto seen = readMarks(marks);
    // Both marks are needed for the figures. For the bare window they are one and the same name.
    if (seen.contains(lastMark) && seen.contains("splash-painted")) {
      // Idle for a moment so the memory read is the settled figure.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      run = Run{};
      run->firstFrameMs = static_cast<double>(seen["splash-painted"] - started) / 1e6;
      run->lastMarkMs = static_cast<double>(seen[lastMark] - started) / 1e6;
      run->rssKb = residentKilobytes(pid);
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      error = program + " stopped before " + lastMark;
      // The child has been reaped. Zero keeps the code below from signalling it again, as its
      // number may already belong to another process.
      pid = 0;
      break;
    }
    // The poll interval does not blur the times, as they come from the marks and not from when
    // they are noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Without a run and without an error, the deadline has passed with the child still running.
  if (!run && error.empty()) error = program + " did not reach " + lastMark;
  if (pid != 0) {
    kill(pid, SIGTERM);
    int status = 0;
    // Waits for the child to end before its folder is removed, so it no longer writes there and
    // leaves no zombie.
    waitpid(pid, &status, 0);
  }
  fs::remove_all(home);
  return run;
}

// Runs the program once per iteration and reports averages over the runs. The first failed start
// ends the benchmark with its error, before the averages are computed.
void measure(benchmark::State& state, const std::string& program, const std::string& lastMark) {
  double frame = 0;
  double last = 0;
  double rss = 0;
  int runs = 0;
  for (auto _ : state) {
    std::string error;
    auto run = startOnce(binDir + "/" + program, lastMark, error);
    if (!run) {
      state.SkipWithError(error.c_str());
      return;
    }
    // Manual time is given in seconds: a first frame after 250 ms is reported as 0.25. The idle
    // wait and the clean-up stay out of it.
    state.SetIterationTime(run->firstFrameMs / 1000.0);
    frame += run->firstFrameMs;
    last += *run->lastMarkMs;
    rss += static_cast<double>(run->rssKb);
    ++runs;
  }
  state.counters["first_frame_ms"] = frame / runs;
  state.counters["rss_MB"] = rss / runs / 1024.0;
  // For the bare window the last mark is the first frame itself, so a second figure would repeat
  // it.
  if (lastMark != "splash-painted") state.counters["first_screen_ms"] = last / runs;
}

void BM_BareWindowStartAnchor(benchmark::State& state) {
  measure(state, "bare_window", "splash-painted");
}
BENCHMARK(BM_BareWindowStartAnchor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProgramStart(benchmark::State& state) { measure(state, "rododez", "first-screen-painted"); }
BENCHMARK(BM_ProgramStart)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The folder comes from the running executable, so the benchmark can be started from any working
  // directory.
  binDir = fs::canonical("/proc/self/exe").parent_path().string();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
