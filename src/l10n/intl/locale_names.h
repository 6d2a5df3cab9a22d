#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace rododez::l10n::intl {

// "C" becomes "en_ISO"; "de-ch" becomes "de_CH"; "en-Latn" becomes "en_Latn". Names of at most
// four characters, and longer names without a separator at the third or fourth character, stay
// as they are.
QString canonicalizedLocale(const QString& name);

// The language part of a name, lower-cased: "de_CH" and "DE" give "de". "invalid" gives "in";
// names of one character, and names of four or more without a separator, stay as they are.
QString shortLocale(const QString& name);

// The other member of a pair of old and new codes for one language ("iw" and "he", "fil" and
// "tl", "id" and "in", "no" and "nb"); any other name is its own partner.
QString deprecatedPartner(const QString& name);

// The first candidate for `name` that passes `test`: the name itself, then its canonical form,
// its short form, the partner of the name, of its short form and of its canonical form, and last
// "fallback". Nothing when no candidate passes.
std::optional<QString> verifiedLocale(const QString& name,
                                      const std::function<bool(const QString&)>& test);

}  // namespace rododez::l10n::intl
