#pragma once

#include "l10n/app_locale.h"
#include "l10n/generated/l10n.h"
#include "l10n/intl/message_registry.h"

#include <gtest/gtest.h>

namespace rododez::l10n::testing {

// Every test starts from a message lookup with nothing registered and no current locale name.
class L10nTest : public ::testing::Test {
 protected:
  void SetUp() override { intl::MessageRegistry::instance().resetForTesting(); }
  void TearDown() override { intl::MessageRegistry::instance().resetForTesting(); }

  static const S& useLanguage(const QString& language) {
    S::load(AppLocale(language));
    return S::current();
  }
};

}  // namespace rododez::l10n::testing
