// The installer check reads the downloaded file back and digests it: how fast that runs on a
// 100 MB file, next to the `openssl dgst -sha256` tool on the same file (process start included).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdlib>

#include "account/features/update/services/file_digest.h"

namespace {

// Decimal megabytes, so 100 000 000 bytes, and the base of both throughput figures.
constexpr qint64 kFileSize = 100LL * 1000 * 1000;

// The file is made on the first call and shared by both benchmarks, so they digest the same bytes.
// The folder is declared before the path and lives until the process ends, which then removes it.
const QString& sampleFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("installer.bin"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) std::abort();
    QByteArray block(1 << 20, '\0');
    // The fixed seed gives the same content on each run.
    QRandomGenerator generator(21);
    // The last block is cut to fit: 95 whole blocks of 1 048 576 bytes leave 385 280 bytes for the
    // 96th.
    for (qint64 written = 0; written < kFileSize;) {
      generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
      const qint64 part = std::min<qint64>(block.size(), kFileSize - written);
      out.write(block.constData(), part);
      written += part;
    }
    return file;
  }();
  return path;
}

void BM_GetFileSha256(benchmark::State& state) {
  const QString& file = sampleFile();
  for (auto _ : state) {
    auto digest = rododez::account::getFileSha256(file);
    if (!digest) state.SkipWithError("the file could not be read");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_GetFileSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_OpensslDgstTool(benchmark::State& state) {
  const std::string command =
      "openssl dgst -sha256 '" + sampleFile().toStdString() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("openssl dgst failed");
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
// The digest runs in a child process, whose processor time is not this process's, so wall time is
// what makes the two figures comparable.
BENCHMARK(BM_OpensslDgstTool)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
