/*
 * Builds the reset screen as one column: header, explanation taking the spare height, and footer
 * button. A tap only adds a start event to the page's own state machine, which queues one removal
 * per listed user and reports through the context's loading indicator and popup, so the page
 * observes no state itself.
 */
#include "account/features/factory_reset/ui/factory_reset_page.h"

#include "account/features/internal/screen_layout.h"
#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/images/wla_svg_image.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessible_texts.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"

#include <QVBoxLayout>

#include <limits>

namespace rododez::account {
namespace {

using internal::svgAsset;

}  // namespace

FactoryResetPage::FactoryResetPage(PageContext context, QPointer<LoginBloc> loginBloc,
                                   QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  // Reads context_, since the parameter was moved from above, and passes it as a copy because the
  // header and button still need its router and clock. The page is the QObject parent and so owns
  // the state machine.
  bloc_ = new FactoryResetBloc(context_, context_.registry->get<RemoveUser>(), std::move(loginBloc),
                               this);
  QVBoxLayout* page =
      internal::pageColumn(this, shell::themeColor(&config::ColorConfig::backgroundColor));
  addHeader(*page);
  addExplanation(*page);
  addResetButton(*page);
}

void FactoryResetPage::addHeader(QVBoxLayout& page) {
  // The name must match the login route's name on the router's stack, the same string LoginBloc
  // looks for there.
  header_ = internal::backAndCloseHeader(
      context_.router, l10n::S::current().settingsScreen_factoryReset(),
      shell::themeColor(&config::ColorConfig::backgroundColor), QStringLiteral("LoginRoute"));
  page.addWidget(header_);
}

void FactoryResetPage::addExplanation(QVBoxLayout& page) {
  const l10n::S& s = l10n::S::current();
  auto* body = new internal::ScaledColumn(QMarginsF(20, 20, 20, 20));
  QVBoxLayout* column = body->column();
  column->addWidget(
      new kit::WlaSvgImage(
          {.svg = svgAsset(QStringLiteral("assets/settings_screen/settings_warning.svg")),
           .height = 140}),
      0, Qt::AlignHCenter);
  column->addWidget(new internal::ScaledGap(20));
  column->addWidget(new kit::WlaPrimaryText(
      {.text = s.settingsScreen_msgConfirmationProceedToReset(), .size = 16}));
  column->addWidget(new internal::ScaledGap(10));
  column->addWidget(new kit::WlaPrimaryText(
      {.text = s.deleteUser_msgConfirmationResetToDefaultSettings(), .size = 14}));
  // Keeps the texts together at the top: the height left over gathers below them.
  column->addStretch(1);
  page.addWidget(body, 1);
}

void FactoryResetPage::addResetButton(QVBoxLayout& page) {
  // Repeated taps need no guard here, because the state machine treats the start event as a
  // submission and runs one reset at a time.
  resetButton_ = new kit::WlaPrimaryButton(
      {.label = l10n::S::current().settingsScreen_factoryReset(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .labelColor = QColor(Qt::white),
       .width = std::numeric_limits<double>::infinity(),
       .onTap = [this] { bloc_->add(factory_reset::StartFactoryResetEvent{}); },
       .clock = context_.clock});
  page.addWidget(new internal::ScreenFooter(resetButton_));
}

FactoryResetPage::~FactoryResetPage() {
  // Runs before ~QWidget deletes the page's children, so the state machine is closed while it
  // still exists. Its own destructor calls close() again.
  if (bloc_) bloc_->close();
}

}  // namespace rododez::account
