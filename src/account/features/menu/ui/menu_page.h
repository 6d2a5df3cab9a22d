#pragma once

#include "account/core/page_context.h"
#include "shell/route/routes.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace rododez::kit {
class WlaHeader;
class WlaMenuItem;
}  // namespace rododez::kit

namespace rododez::shell {
class AppVersionLabel;
}  // namespace rododez::shell

namespace rododez::account {

// The help menu: contact, terms of use, licences and legal entity, each opening its configured
// web page, and the application version.
class MenuPage : public QWidget {
  Q_OBJECT

 public:
  MenuPage(PageContext context, bool isUserLoggedIn, QWidget* parent = nullptr);

  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  [[nodiscard]] const QList<kit::WlaMenuItem*>& entries() const { return entries_; }
  [[nodiscard]] shell::AppVersionLabel* versionLabel() const { return version_; }

 private:
  void addHeader(QVBoxLayout* page, bool isUserLoggedIn);
  void addEntries(QVBoxLayout* column);
  void addVersion(QVBoxLayout* column);

  PageContext context_;
  kit::WlaHeader* header_ = nullptr;
  QList<kit::WlaMenuItem*> entries_;
  shell::AppVersionLabel* version_ = nullptr;
};

}  // namespace rododez::account
