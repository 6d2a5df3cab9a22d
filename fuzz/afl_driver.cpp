// Hands AFL++'s persistent-mode driver (libAFLDriver, which owns main() and takes the inputs from
// shared memory) to our target interface.

#include <QtGlobal>

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers' warnings about refused inputs would only slow the fuzzer down.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzOne(data, size);
}
