#pragma once

#include "platform/clock.h"

#include <QTextDocument>
#include <QWidget>

#include <memory>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::l10n {
class LocaleServices;
}  // namespace rododez::l10n

namespace rododez::shell {

class AppRouter;

// The first screen of the management-server variant while nobody is enrolled: the logo band, a
// heading, the paragraph with the privacy and terms links, and the button that leads on to the
// activation screen.
class WelcomePage : public QWidget {
 public:
  struct Params {
    AppRouter* router = nullptr;             // where the button leads
    const platform::Clock* clock = nullptr;  // the button's tap lock; absent: the system clock
    // The language of the privacy and terms links; absent: they open nothing.
    std::shared_ptr<l10n::LocaleServices> localeServices;
  };

  explicit WelcomePage(Params params, QWidget* parent = nullptr);
};

// The band as wide as the page and as high as the window's height / 2.05, in the configured light
// primary colour, with the tinted logo in its middle.
class WelcomeImage : public kit::WlaScaled<QWidget> {
 public:
  explicit WelcomeImage(QWidget* parent = nullptr);

  [[nodiscard]] QSize sizeHint() const override;
  // The band's height for a window `windowHeight` high.
  [[nodiscard]] static double bandHeight(double windowHeight) { return windowHeight / 2.05; }

 protected:
  void applyScale() override;
  bool event(QEvent* event) override;
};

// The heading, primary text of size 16.
class WelcomeHeader : public QWidget {
 public:
  explicit WelcomeHeader(QWidget* parent = nullptr);
};

// One paragraph of five message pieces and a final ".": the second opens the privacy link, the
// fourth the terms link.
class WelcomeDescription : public kit::WlaScaled<QWidget> {
 public:
  // The links open in the current language of `localeServices`.
  explicit WelcomeDescription(std::shared_ptr<l10n::LocaleServices> localeServices,
                              QWidget* parent = nullptr);

  // The paragraph's text as read (without markup).
  [[nodiscard]] static QString plainText();
  // Opens the link named by an anchor of the paragraph ("privacy" or "terms") in the current
  // language of `localeServices`.
  static void openLink(const QString& anchor, const l10n::LocaleServices* localeServices);
  // The anchor under a point of this view, or an empty text.
  [[nodiscard]] QString anchorAt(const QPoint& point) const;
  // Where the anchor's text is drawn at the current width (its widest part on one line).
  [[nodiscard]] QRect anchorRect(const QString& anchor) const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void applyScale() override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The paragraph is made of several messages: it is read again when the language changes.
  void changeEvent(QEvent* event) override;

 private:
  void readText();
  void placeLinkTargets();

  std::shared_ptr<l10n::LocaleServices> localeServices_;

  // Laid out for the width asked about last; words longer than a line break anywhere.
  mutable QTextDocument document_;
  // One keyboard stop over each link, so the links can be reached and opened without a mouse.
  QList<QWidget*> linkTargets_;
  QString pressedAnchor_;
};

// The full-width button that accepts and replaces the welcome page by the activation screen.
class WelcomeGetStartedButton : public QWidget {
 public:
  WelcomeGetStartedButton(AppRouter* router, const platform::Clock* clock,
                          QWidget* parent = nullptr);
  [[nodiscard]] kit::WlaPrimaryButton* button() const { return button_; }

 private:
  kit::WlaPrimaryButton* button_;
};

}  // namespace rododez::shell
