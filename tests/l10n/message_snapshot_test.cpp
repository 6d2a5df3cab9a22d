#include "l10n/message_snapshot.h"
#include "l10n_fixture.h"

namespace rododez::l10n::testing {
namespace {

class MessageSnapshotTest : public L10nTest {};

// Texts read in French and kept by views are found again after a change to English: by the
// message they were read from, not by how they read.
TEST_F(MessageSnapshotTest, AShownTextLeadsToItsOwnMessageInTheNewLanguage) {
  const S& fr = useLanguage(QStringLiteral("fr"));
  const QString title = fr.titlebar_displayName();
  // Both a single blank in French; "Settings" and "Help" in English.
  const QString settings = fr.menu_title_settings();
  const QString help = fr.menu_item_help();
  ASSERT_EQ(settings, help);
  // French lacks this one: its default text (the key) is shown.
  const QString locked = fr.loginError_errorUserLocked();
  const MessageSnapshot before = MessageSnapshot::take();

  useLanguage(QStringLiteral("en"));
  struct Case {
    const char* name;
    QString shown;
    std::optional<QString> translated;
  };
  const Case cases[] = {
      {"a table's text", title, QStringLiteral("Skelmar Bank Rododez")},
      {"a blank text", settings, QStringLiteral("Settings")},
      {"the same blank, another message", help, QStringLiteral("Help")},
      {"a default text", locked, QStringLiteral("loginError_errorUserLocked")},
      {"the same characters from elsewhere", QString::fromUtf8(title.toUtf8()), std::nullopt},
      {"a text made from a message", title + QLatin1Char(' '), std::nullopt},
      {"an empty text", QString(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(before.translate(c.shown), c.translated) << c.name;
  }
}

// A text kept through a language in which it reads the same is still found from there.
TEST_F(MessageSnapshotTest, ATextTakenOverUnchangedIsFoundAgainLater) {
  const QString shownInFrench = useLanguage(QStringLiteral("fr")).menu_title_settings();
  const MessageSnapshot french = MessageSnapshot::take();
  useLanguage(QStringLiteral("it"));
  const std::optional<QString> italian = french.translate(shownInFrench);
  ASSERT_EQ(italian, QStringLiteral(" "));
  const MessageSnapshot fromItalian = MessageSnapshot::take();
  useLanguage(QStringLiteral("en"));
  EXPECT_EQ(fromItalian.translate(*italian), QStringLiteral("Settings"));
  EXPECT_EQ(fromItalian.translate(shownInFrench), std::nullopt)
      << "the view must hold the Italian text, not keep the French one";
}

}  // namespace
}  // namespace rododez::l10n::testing
