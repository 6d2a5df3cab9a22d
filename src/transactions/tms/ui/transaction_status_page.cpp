/*
 * Builds a result screen once, in the constructor, from a content struct. The tap handler it
 * leaves on the button reports completion to the bloc first and then runs the caller's optional
 * action.
 */
#include "transactions/tms/ui/transaction_status_page.h"

#include <QVBoxLayout>
#include <limits>

#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/images/wla_svg_image.h"
#include "shell/core/extensions/string_extensions.h"
#include "transactions/tms/ui/internal/panel_kit.h"

namespace rododez::transactions {

TransactionStatusPage::TransactionStatusPage(const TransactionStatusContent& content, TmsBloc& bloc,
                                             QWidget* parent)
    : WlaScaled<QWidget>(parent) {
  setObjectName(QStringLiteral("TransactionStatusPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 40, 24, 24);
  layout->setSpacing(16);
  // This stretch and the one after the status text share the spare height, so icon and texts stay
  // midway while the button sits at the bottom.
  layout->addStretch();
  layout->addWidget(new kit::WlaSvgImage({.svg = content.icon, .height = 70, .width = 70}), 0,
                    Qt::AlignHCenter);
  if (content.title)
    layout->addWidget(panel_kit::text(*content.title, 16, Qt::AlignHCenter, std::nullopt, 600));
  layout->addWidget(panel_kit::text(content.status, 14, Qt::AlignHCenter));
  layout->addStretch();
  // The handler outlives this constructor, so it holds a copy of the action and a pointer to the
  // bloc, which must still exist whenever the button is tapped.
  TmsBloc* target = &bloc;
  std::function<void()> action = content.onButtonPressed;
  button_ = new kit::WlaPrimaryButton(
      {.label = content.buttonText,
       .backgroundColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .labelColor = Qt::white,
       // The page's one button: Enter presses it.
       .autofocus = true,
       .width = std::numeric_limits<double>::infinity(),
       .onTap = [target, action] {
         target->add(TransactionCompleted{});
         // Calling an empty std::function would throw.
         if (action) action();
       }});
  layout->addWidget(button_);
}

}  // namespace rododez::transactions
