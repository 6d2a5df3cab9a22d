/*
 * Converts the onboarding page configuration between JSON and records, picks the text to show and
 * turns colour texts into numbers. Reading goes down from PageConfigModel through PagesModel to
 * the page records, whose key mask tells PageModelFields::read which keys to take. A value of the
 * wrong type at any depth throws through all these levels, so the caller gets either a complete
 * record or none. Writing mirrors reading with the same masks and key names, so a key changed on
 * one side must change on the other.
 */
#include "onboarding/trellu_data/models/page_config_model.h"
#include "shell/core/extensions/outside_text.h"

#include <QLocale>
#include <algorithm>
#include <cctype>

namespace rododez::onboarding {

std::optional<QString> LocalizedTextModel::getLocal() const { return getLocal(QLocale().name()); }

std::optional<QString> LocalizedTextModel::getLocal(const QString& localeName) const {
  // For "fr_CH" the section is "fr". A name without "_", such as "C", is taken whole and ends at
  // the German text.
  const QString language = localeName.section(QLatin1Char('_'), 0, 0);
  if (language == QLatin1String("en")) return en;
  if (language == QLatin1String("de")) return de;
  if (language == QLatin1String("it")) return it;
  if (language == QLatin1String("fr")) return fr;
  return de;
}

LocalizedTextModel LocalizedTextModel::fromJson(const QJsonObject& json) {
  // The values are positional and must follow the member order en, de, fr, it. All four have the
  // same type, so a swapped pair would still compile and put a text under the wrong language.
  return {json::text(json, "en"), json::text(json, "de"), json::text(json, "fr"),
          json::text(json, "it")};
}

QJsonObject LocalizedTextModel::toJson() const {
  // An absent language is written as null rather than left out. Since fromJson reads null as
  // absent, the record compares equal after a round trip.
  return {{"en", json::value(en)},
          {"de", json::value(de)},
          {"fr", json::value(fr)},
          {"it", json::value(it)}};
}

PlatformTextModel PlatformTextModel::fromJson(const QJsonObject& json) {
  return {json::record<LocalizedTextModel>(json, "desktop"),
          json::record<LocalizedTextModel>(json, "mobile")};
}

QJsonObject PlatformTextModel::toJson() const {
  return {{"desktop", json::value(desktop)}, {"mobile", json::value(mobile)}};
}

QString desktopText(const std::optional<PlatformTextModel>& text) {
  return desktopText(text, QLocale().name());
}

QString desktopText(const std::optional<PlatformTextModel>& text, const QString& localeName) {
  // A missing record or desktop variant ends here, while a missing language becomes the empty text
  // on the next line. Callers therefore can't tell a missing text from an empty one.
  if (!text || !text->desktop) return {};
  return shell::withoutBidiControls(text->desktop->getLocal(localeName).value_or(QString()));
}

FormInputModel FormInputModel::fromJson(const QJsonObject& json) {
  return {json::text(json, "inputId"), json::record<PlatformTextModel>(json, "placeholderTxt")};
}

QJsonObject FormInputModel::toJson() const {
  return {{"inputId", json::value(inputId)}, {"placeholderTxt", json::value(placeholderTxt)}};
}

// Card placeholders hold one plain text for each platform, not one for each language. An object of
// languages under "desktop" has the wrong type here and throws.
CardPlaceholderTextModel CardPlaceholderTextModel::fromJson(const QJsonObject& json) {
  return {json::text(json, "desktop"), json::text(json, "mobile")};
}

QJsonObject CardPlaceholderTextModel::toJson() const {
  return {{"desktop", json::value(desktop)}, {"mobile", json::value(mobile)}};
}

CardFormInputModel CardFormInputModel::fromJson(const QJsonObject& json) {
  return {json::text(json, "inputId"),
          json::record<CardPlaceholderTextModel>(json, "placeholderTxt")};
}

QJsonObject CardFormInputModel::toJson() const {
  return {{"inputId", json::value(inputId)}, {"placeholderTxt", json::value(placeholderTxt)}};
}

FormDisplayButtonModel FormDisplayButtonModel::fromJson(const QJsonObject& json) {
  // The last three values are all plain texts, so their order must match the member order: text
  // colour, disabled background, enabled background.
  return {json::text(json, "btnId"), json::record<PlatformTextModel>(json, "btnText"),
          json::text(json, "btnTextClr"), json::text(json, "btnDisabledBgClr"),
          json::text(json, "btnEnabledBgClr")};
}

QJsonObject FormDisplayButtonModel::toJson() const {
  return {{"btnId", json::value(btnId)},
          {"btnText", json::value(btnText)},
          {"btnTextClr", json::value(btnTextClr)},
          {"btnDisabledBgClr", json::value(btnDisabledBgClr)},
          {"btnEnabledBgClr", json::value(btnEnabledBgClr)}};
}

// The pointer leads into this record's own list, so it is valid only while the record lives and
// the list is unchanged. An absent list and an empty one both give null.
const FormDisplayButtonModel* PageModelFields::firstButton() const {
  if (!formDisplayButtons || formDisplayButtons->isEmpty()) return nullptr;
  return &formDisplayButtons->front();
}

// Looks only at formInputs. A record that reads its inputs as cardFormInputs, as CardModel does,
// gets null here even when it has inputs.
const FormInputModel* PageModelFields::firstInput() const {
  if (!formInputs || formInputs->isEmpty()) return nullptr;
  return &formInputs->front();
}

// Each bit in the mask guards one field, and a field whose bit is clear is not touched.
// PageModel::fromJson calls this on a new record, so those fields stay absent even when the JSON
// has their keys.
void PageModelFields::read(const QJsonObject& json, unsigned keys) {
  if (keys & page_keys::pageBgClr) pageBgClr = json::text(json, "pageBgClr");
  if (keys & page_keys::formDisplayTitle) {
    formDisplayTitle = json::record<PlatformTextModel>(json, "formDisplayTitle");
  }
  if (keys & page_keys::formDisplayTitleClr) {
    formDisplayTitleClr = json::text(json, "formDisplayTitleClr");
  }
  if (keys & page_keys::formDisplayTitleAlign) {
    formDisplayTitleAlign = json::text(json, "formDisplayTitleAlign");
  }
  if (keys & page_keys::formDescription) {
    formDescription = json::record<PlatformTextModel>(json, "formDescription");
  }
  if (keys & page_keys::formDescriptionClr) {
    formDescriptionClr = json::text(json, "formDescriptionClr");
  }
  if (keys & page_keys::formDescriptionAlign) {
    formDescriptionAlign = json::text(json, "formDescriptionAlign");
  }
  if (keys & page_keys::formInputs) formInputs = json::list<FormInputModel>(json, "formInputs");
  if (keys & page_keys::cardFormInputs) {
    // The same JSON key as formInputs, but with card placeholders as element type. The two bits
    // are alternatives: with both set, one list would have to fit both types, and write() would
    // let the second insert replace the first.
    cardFormInputs = json::list<CardFormInputModel>(json, "formInputs");
  }
  if (keys & page_keys::formDisplayButtons) {
    formDisplayButtons = json::list<FormDisplayButtonModel>(json, "formDisplayButtons");
  }
  if (keys & page_keys::includeFooter) includeFooter = json::flag(json, "includeFooter");
  if (keys & page_keys::footerTxt) footerTxt = json::record<PlatformTextModel>(json, "footerTxt");
  if (keys & page_keys::footerLink)
    footerLink = json::record<PlatformTextModel>(json, "footerLink");
  if (keys & page_keys::footerTxtClr) footerTxtClr = json::text(json, "footerTxtClr");
  if (keys & page_keys::footerTxtAlign) footerTxtAlign = json::text(json, "footerTxtAlign");
  if (keys & page_keys::btnTextClr) btnTextClr = json::text(json, "btnTextClr");
  if (keys & page_keys::btnDisabledBgClr) btnDisabledBgClr = json::text(json, "btnDisabledBgClr");
  if (keys & page_keys::btnEnabledBgClr) btnEnabledBgClr = json::text(json, "btnEnabledBgClr");
}

// Selected fields that are absent are written as null, and fields outside the mask don't appear at
// all. Passing the mask that was used for reading gives JSON that reads back to an equal record.
QJsonObject PageModelFields::write(unsigned keys) const {
  QJsonObject json;
  if (keys & page_keys::pageBgClr) json.insert("pageBgClr", json::value(pageBgClr));
  if (keys & page_keys::formDisplayTitle)
    json.insert("formDisplayTitle", json::value(formDisplayTitle));
  if (keys & page_keys::formDisplayTitleClr) {
    json.insert("formDisplayTitleClr", json::value(formDisplayTitleClr));
  }
  if (keys & page_keys::formDisplayTitleAlign) {
    json.insert("formDisplayTitleAlign", json::value(formDisplayTitleAlign));
  }
  if (keys & page_keys::formDescription)
    json.insert("formDescription", json::value(formDescription));
  if (keys & page_keys::formDescriptionClr) {
    json.insert("formDescriptionClr", json::value(formDescriptionClr));
  }
  if (keys & page_keys::formDescriptionAlign) {
    json.insert("formDescriptionAlign", json::value(formDescriptionAlign));
  }
  if (keys & page_keys::formInputs) json.insert("formInputs", json::value(formInputs));
  if (keys & page_keys::cardFormInputs) json.insert("formInputs", json::value(cardFormInputs));
  if (keys & page_keys::formDisplayButtons) {
    json.insert("formDisplayButtons", json::value(formDisplayButtons));
  }
  if (keys & page_keys::includeFooter) json.insert("includeFooter", json::value(includeFooter));
  if (keys & page_keys::footerTxt) json.insert("footerTxt", json::value(footerTxt));
  if (keys & page_keys::footerLink) json.insert("footerLink", json::value(footerLink));
  if (keys & page_keys::footerTxtClr) json.insert("footerTxtClr", json::value(footerTxtClr));
  if (keys & page_keys::footerTxtAlign) json.insert("footerTxtAlign", json::value(footerTxtAlign));
  if (keys & page_keys::btnTextClr) json.insert("btnTextClr", json::value(btnTextClr));
  if (keys & page_keys::btnDisabledBgClr)
    json.insert("btnDisabledBgClr", json::value(btnDisabledBgClr));
  if (keys & page_keys::btnEnabledBgClr)
    json.insert("btnEnabledBgClr", json::value(btnEnabledBgClr));
  return json;
}

CancelTransactionLoaderModel CancelTransactionLoaderModel::fromJson(const QJsonObject& json) {
  // The member is loaderTitle but the key is "formDisplayTitle"; toJson must use the same key.
  return {json::record<PlatformTextModel>(json, "formDisplayTitle")};
}

QJsonObject CancelTransactionLoaderModel::toJson() const {
  return {{"formDisplayTitle", json::value(loaderTitle)}};
}

// The key names mix two styles, such as "verify_waiting" beside "cancelTransactionLoader", and
// must be kept exactly: a misspelt key would read as an absent page without an error.
PagesModel PagesModel::fromJson(const QJsonObject& json) {
  PagesModel pages;
  pages.username = json::record<UsernameModel>(json, "username");
  pages.pin = json::record<PinModel>(json, "pin");
  pages.device = json::record<DeviceModel>(json, "device");
  pages.verifyWaiting = json::record<VerifyWaitingModel>(json, "verify_waiting");
  pages.cancelTransactionLoader =
      json::record<CancelTransactionLoaderModel>(json, "cancelTransactionLoader");
  pages.card = json::record<CardModel>(json, "card");
  pages.letter = json::record<LetterModel>(json, "letter");
  pages.activationSuccess = json::record<ActivationSuccessModel>(json, "activation_success");
  pages.nonce = json::record<NonceModel>(json, "nonce");
  return pages;
}

QJsonObject PagesModel::toJson() const {
  return {{"username", json::value(username)},
          {"pin", json::value(pin)},
          {"device", json::value(device)},
          {"verify_waiting", json::value(verifyWaiting)},
          {"cancelTransactionLoader", json::value(cancelTransactionLoader)},
          {"card", json::value(card)},
          {"letter", json::value(letter)},
          {"activation_success", json::value(activationSuccess)},
          {"nonce", json::value(nonce)}};
}

PageConfigModel PageConfigModel::fromJson(const QJsonObject& json) {
  // An empty object gives a record with neither font nor pages, which is a valid result and not an
  // error.
  return {json::text(json, "font"), json::record<PagesModel>(json, "pages")};
}

QJsonObject PageConfigModel::toJson() const {
  return {{"font", json::value(font)}, {"pages", json::value(pages)}};
}

quint32 parseColor(const std::optional<QString>& text) {
  if (!text) return 0;
  // Handled apart because the general rule would turn "#333" into 0xFF333, which is 0x000FF333
  // with a zero alpha byte. The match is exact and comes before trimming.
  if (*text == QLatin1String("#333")) return 0xFF333333U;
  QString number = *text;
  // Puts an opaque alpha byte before six digits: "#FF8800" becomes "0xFFFF8800" and so 0xFFFF8800.
  number.replace(QLatin1Char('#'), QLatin1String("0xFF"));
  number = number.trimmed();
  bool negative = false;
  // The sign is taken off first so that the digit checks below see digits only. A second sign then
  // fails them and gives black.
  if (number.startsWith(QLatin1Char('-')) || number.startsWith(QLatin1Char('+'))) {
    negative = number.front() == QLatin1Char('-');
    number.remove(0, 1);
  }
  bool ok = false;
  qulonglong value = 0;
  if (number.startsWith(QLatin1String("0x")) || number.startsWith(QLatin1String("0X"))) {
    const QString digits = number.mid(2);
    // Only plain hexadecimal digits; QString's reader would also take a second prefix.
    ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
      // The range test comes first, so isxdigit only gets ASCII values; a negative char would be
      // undefined behaviour there.
      return c.unicode() < 128 && std::isxdigit(c.toLatin1()) != 0;
    });
    // Digits that don't fit in 64 bits clear ok, and the result is black.
    if (ok) value = digits.toULongLong(&ok, 16);
  } else {
    ok = !number.isEmpty() && std::all_of(number.begin(), number.end(),
                                          [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (ok) value = number.toULongLong(&ok, 10);
  }
  if (!ok) return 0xFF000000U;
  // Two's complement negation: "-1" becomes 64 set bits, and the low 32 of them give 0xFFFFFFFF.
  if (negative) value = ~value + 1;
  // With eight digits after "#", the added alpha falls away: "#80112233" is read as 0xFF80112233
  // and gives 0x80112233.
  return static_cast<quint32>(value & 0xFFFFFFFFULL);
}

}  // namespace rododez::onboarding
