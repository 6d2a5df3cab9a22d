#pragma once

#include "account/core/page_context.h"
#include "account/features/factory_reset/state_management/factory_reset_bloc.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace rododez::kit {
class WlaHeader;
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::account {

// Explains that every account will be deleted and deletes them all with one button; the screen
// itself is the confirmation.
class FactoryResetPage : public QWidget {
  Q_OBJECT

 public:
  FactoryResetPage(PageContext context, QPointer<LoginBloc> loginBloc, QWidget* parent = nullptr);
  ~FactoryResetPage() override;

  [[nodiscard]] FactoryResetBloc& bloc() { return *bloc_; }
  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  [[nodiscard]] kit::WlaPrimaryButton* resetButton() const { return resetButton_; }

 private:
  void addHeader(QVBoxLayout& page);
  // The warning and what a reset does.
  void addExplanation(QVBoxLayout& page);
  void addResetButton(QVBoxLayout& page);

  PageContext context_;
  QPointer<FactoryResetBloc> bloc_;
  kit::WlaHeader* header_ = nullptr;
  kit::WlaPrimaryButton* resetButton_ = nullptr;
};

}  // namespace rododez::account
