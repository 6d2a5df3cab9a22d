#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

#include "framework/route/navigator.h"
#include "platform/browser.h"
#include "shell/features/settings_sheet/bottom_sheet_route.h"
#include "shell/features/settings_sheet/menu_bottom_sheet.h"

namespace rododez::shell::testing {

// The reference window: 432 x 750, so S is exactly 1.
inline constexpr int kReferenceWidth = 432;
inline constexpr int kReferenceHeight = 750;

// Lets posted calls and deferred deletes run.
inline void settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

inline void tap(QWidget* widget, QPoint pos = {}) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
  settle();
}

// A double click as the platform delivers it: press, release, double-click press, release.
inline void doubleTap(QWidget* widget, QPoint pos = {}) {
  if (pos.isNull()) pos = widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
  settle();
}

// Moves the pressed pointer to `distance` below where it was pressed on `widget`. The sheet, and
// `widget` with it, follows the pointer, so the point is worked out from a fixed screen position.
inline void moveDown(QWidget* widget, QPoint pressedAtGlobal, int distance) {
  QTest::mouseMove(widget, widget->mapFromGlobal(pressedAtGlobal + QPoint(0, distance)));
}

// Presses in the middle of `widget`, moves the pointer down by `distance` in steps and releases.
inline void dragDown(QWidget* widget, int distance) {
  const QPoint start = widget->rect().center();
  const QPoint startGlobal = widget->mapToGlobal(start);
  QTest::mousePress(widget, Qt::LeftButton, {}, start);
  for (int step = 1; step <= 4; ++step) moveDown(widget, startGlobal, distance * step / 4);
  QTest::mouseRelease(widget, Qt::LeftButton, {},
                      widget->mapFromGlobal(startGlobal + QPoint(0, distance)));
  settle();
}

// A plain page in a navigator window at the reference size, and a browser that only records the
// addresses it is given.
class SheetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    navigator.setTransitionDuration(0);
    navigator.resize(kReferenceWidth, kReferenceHeight);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0xF2, 0xF4, 0xF3));
    page->setPalette(palette);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("Dashboard"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(label);
    layout->addStretch(1);
    navigator.push(page, QStringLiteral("DashboardRoute"));
    navigator.show();
    navigator.activateWindow();
    settle();
    previousOpener = platform::Browser::setOpener([this](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
  }

  void TearDown() override { platform::Browser::setOpener(previousOpener); }

  MenuBottomSheet* open(MenuBottomSheet::Options options) {
    route = showMenuBottomSheet(navigator, std::move(options));
    settle();
    return static_cast<MenuBottomSheet*>(route->sheet());
  }

  [[nodiscard]] bool sheetOnStack() const {
    return route != nullptr && navigator.routeWidgets().contains(route.data());
  }

  static TextConfigModel englishTexts() {
    return TextConfigModel{.help = QStringLiteral("Help"),
                           .logout = QStringLiteral("Logout"),
                           .title = QStringLiteral("Settings"),
                           .removeDevice = QStringLiteral("Remove device")};
  }

  framework::Navigator navigator;
  QPointer<BottomSheetRoute> route;
  std::vector<QUrl> opened;
  platform::Browser::Opener previousOpener;
};

}  // namespace rododez::shell::testing
