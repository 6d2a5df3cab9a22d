#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/buttons/wla_icon_text_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/texts/wla_texts.h"
#include "l10n/generated/l10n.h"
#include "l10n/message_snapshot.h"
#include "platform/broadcast.h"
#include "shell/core/services/text_retranslation.h"
#include "shell/features/loading_indicator/ui/loading_indicator_views.h"

namespace rododez::shell {
namespace {

// Every kind of view that shows a message's text takes the new language's text; what the user
// typed and texts that are not a message's text as read stay as they are.
TEST(TextRetranslationTest, MessageTextsOfEveryKindOfViewFollowAndNothingElse) {
  l10n::S::load(l10n::AppLocale(QStringLiteral("fr")));
  const l10n::S& fr = l10n::S::current();
  QWidget root;
  auto* layout = new QVBoxLayout(&root);
  auto* kitText = new kit::WlaPrimaryText({.text = fr.loginScreen_labelLogin()});
  auto* iconText = new kit::WlaIconTextButton({.label = fr.dashboardScreen_pasteBtn()});
  auto* primary = new kit::WlaPrimaryButton({.label = fr.activationScreen_labelContinue()});
  auto* outline = new kit::WlaOutlineButton({.label = fr.loginScreen_forgotPin()});
  auto* label = new QLabel(fr.activationScreen_labelUsername());
  auto* button = new QPushButton(fr.menu_item_help());
  auto* edit = new QLineEdit(QStringLiteral("alice"));
  edit->setPlaceholderText(fr.activationScreen_enterUsername());
  edit->setToolTip(fr.activationScreen_labelActivationCode());
  edit->setAccessibleName(fr.activationScreen_labelUsername());
  // Read like messages, but not read from them: a server's text, a text with a blank added.
  auto* outside = new QLabel(QString::fromUtf8(fr.loginScreen_labelLogin().toUtf8()));
  auto* composed = new QLabel(fr.activationScreen_labelUsername() + QLatin1Char(' '));
  for (QWidget* widget : std::initializer_list<QWidget*>{kitText, iconText, primary, outline, label,
                                                         button, edit, outside, composed}) {
    layout->addWidget(widget);
  }
  const QString frenchLogin = fr.loginScreen_labelLogin();
  const QString outsideText = outside->text();
  const QString composedText = composed->text();
  const l10n::MessageSnapshot before = l10n::MessageSnapshot::take();

  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
  const l10n::S& de = l10n::S::current();
  retranslateTexts(root, before);

  EXPECT_EQ(kitText->text(), de.loginScreen_labelLogin());
  EXPECT_EQ(kitText->accessibleName(), de.loginScreen_labelLogin());
  EXPECT_EQ(iconText->label(), de.dashboardScreen_pasteBtn());
  EXPECT_EQ(primary->params().label, de.activationScreen_labelContinue());
  EXPECT_EQ(primary->accessibleName(), de.activationScreen_labelContinue());
  EXPECT_EQ(outline->label(), de.loginScreen_forgotPin());
  EXPECT_EQ(label->text(), de.activationScreen_labelUsername());
  EXPECT_EQ(button->text(), de.menu_item_help());
  EXPECT_EQ(edit->placeholderText(), de.activationScreen_enterUsername());
  EXPECT_EQ(edit->toolTip(), de.activationScreen_labelActivationCode());
  EXPECT_EQ(edit->accessibleName(), de.activationScreen_labelUsername());
  EXPECT_EQ(edit->text(), QStringLiteral("alice"));
  EXPECT_EQ(outside->text(), outsideText);
  EXPECT_EQ(composed->text(), composedText);
  ASSERT_NE(kitText->text(), frenchLogin) << "the fixture needs texts that differ";

  // The help button and the hint read a single blank in French and German alike; they must
  // still follow into English, where they differ.
  const l10n::MessageSnapshot german = l10n::MessageSnapshot::take();
  l10n::S::load(l10n::AppLocale(QStringLiteral("en")));
  retranslateTexts(root, german);
  EXPECT_EQ(button->text(), QStringLiteral("Help"));
  EXPECT_EQ(edit->placeholderText(), QStringLiteral("activationScreen_enterUsername"));
  EXPECT_EQ(kitText->text(), l10n::S::current().loginScreen_labelLogin());
  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));  // what the other tests expect
}

// The progress dialog's line joins its text and the latest value: the text follows, the value
// stays.
TEST(TextRetranslationTest, TheProgressLineFollowsWithItsValue) {
  l10n::S::load(l10n::AppLocale(QStringLiteral("fr")));
  auto source = std::make_shared<platform::Broadcast<double>>();
  QWidget root;
  auto* layout = new QVBoxLayout(&root);
  auto* view = new LoadingProgressIndicator(l10n::S::current().update_information(),
                                            l10n::S::current().downloading(), source);
  layout->addWidget(view);
  source->add(37.0);
  QApplication::processEvents();
  const QString french = l10n::S::current().downloading();
  ASSERT_EQ(view->progressLine(), french + QStringLiteral(" 37 %"));
  const l10n::MessageSnapshot before = l10n::MessageSnapshot::take();

  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
  retranslateTexts(root, before);
  const QString german = l10n::S::current().downloading();
  ASSERT_NE(german, french) << "the fixture needs texts that differ";
  EXPECT_EQ(view->progressLine(), german + QStringLiteral(" 37 %"));
  source->add(38.0);  // later values keep the new language
  QApplication::processEvents();
  EXPECT_EQ(view->progressLine(), german + QStringLiteral(" 38 %"));
}

}  // namespace
}  // namespace rododez::shell
