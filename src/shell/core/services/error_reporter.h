#pragma once

#include <QString>

#include <memory>

namespace rododez::shell {

// The crash and error reporting client. It is started only when the configuration enables it,
// and it is given error texts only: never route arguments, PINs, codes or message bodies.
class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  // Starts the client with the reporting address, the trace sample rate and the environment.
  virtual void start(const QString& dsn, double tracesSampleRate, const QString& environment) = 0;
  virtual void captureError(const QString& text) = 0;
};

// The reporter of this build: no reporting service is linked in, so reports go to the standard
// error output, marked as such.
class StderrErrorReporter final : public ErrorReporter {
 public:
  void start(const QString& dsn, double tracesSampleRate, const QString& environment) override;
  void captureError(const QString& text) override;

  [[nodiscard]] bool started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace rododez::shell
