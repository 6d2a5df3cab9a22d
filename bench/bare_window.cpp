// The floor under the program's first frame and idle memory: a bare Qt window with one label.
// Like the program, it appends "<mark> <monotonic ns>" to the file named by RODODEZ_STARTUP_MARKS
// when its label is first painted, then idles until it is stopped.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class MarkingLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!marked_) {
      marked_ = true;
      if (const char* path = std::getenv("RODODEZ_STARTUP_MARKS")) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (std::FILE* file = std::fopen(path, "a")) {
          std::fprintf(file, "splash-painted %lld\n",
                       static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
          std::fclose(file);
        }
      }
    }
    QLabel::paintEvent(event);
  }

 private:
  bool marked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  MarkingLabel label(QStringLiteral("Skelmar Bank Rododez"));
  label.resize(400, 700);
  label.show();
  return QApplication::exec();
}
