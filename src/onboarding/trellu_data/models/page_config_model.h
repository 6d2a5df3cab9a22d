#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "onboarding/trellu_data/models/json_reading.h"

namespace rododez::onboarding {

// One text in the four languages.
struct LocalizedTextModel {
  std::optional<QString> en;
  std::optional<QString> de;
  std::optional<QString> fr;
  std::optional<QString> it;

  // The text of the platform's language: the locale name up to its first "_" chooses "en",
  // "de", "it" or "fr", anything else German. An absent text stays absent (no other language
  // stands in for it).
  [[nodiscard]] std::optional<QString> getLocal() const;
  [[nodiscard]] std::optional<QString> getLocal(const QString& localeName) const;

  static LocalizedTextModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const LocalizedTextModel&, const LocalizedTextModel&) = default;
};

// A text in a desktop and a mobile variant; only the desktop variant is ever shown.
struct PlatformTextModel {
  std::optional<LocalizedTextModel> desktop;
  std::optional<LocalizedTextModel> mobile;

  static PlatformTextModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const PlatformTextModel&, const PlatformTextModel&) = default;
};

// The desktop text in the platform's language, the empty text when any step is missing.
QString desktopText(const std::optional<PlatformTextModel>& text);
QString desktopText(const std::optional<PlatformTextModel>& text, const QString& localeName);

struct FormInputModel {
  std::optional<QString> inputId;
  std::optional<PlatformTextModel> placeholderTxt;

  static FormInputModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const FormInputModel&, const FormInputModel&) = default;
};

struct CardPlaceholderTextModel {
  std::optional<QString> desktop;
  std::optional<QString> mobile;

  static CardPlaceholderTextModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const CardPlaceholderTextModel&,
                         const CardPlaceholderTextModel&) = default;
};

struct CardFormInputModel {
  std::optional<QString> inputId;
  std::optional<CardPlaceholderTextModel> placeholderTxt;

  static CardFormInputModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const CardFormInputModel&, const CardFormInputModel&) = default;
};

struct FormDisplayButtonModel {
  std::optional<QString> btnId;
  std::optional<PlatformTextModel> btnText;
  std::optional<QString> btnTextClr;
  std::optional<QString> btnDisabledBgClr;
  std::optional<QString> btnEnabledBgClr;

  static FormDisplayButtonModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const FormDisplayButtonModel&, const FormDisplayButtonModel&) = default;
};

// The keys a page record may read; each record type reads its own set.
namespace page_keys {
enum : unsigned {
  pageBgClr = 1U << 0,
  formDisplayTitle = 1U << 1,
  formDisplayTitleClr = 1U << 2,
  formDisplayTitleAlign = 1U << 3,
  formDescription = 1U << 4,
  formDescriptionClr = 1U << 5,
  formDescriptionAlign = 1U << 6,
  formInputs = 1U << 7,
  cardFormInputs = 1U << 8,  // "formInputs" read as card inputs
  formDisplayButtons = 1U << 9,
  includeFooter = 1U << 10,
  footerTxt = 1U << 11,
  footerLink = 1U << 12,
  footerTxtClr = 1U << 13,
  footerTxtAlign = 1U << 14,
  btnTextClr = 1U << 15,
  btnDisabledBgClr = 1U << 16,
  btnEnabledBgClr = 1U << 17,
};
inline constexpr unsigned kHeader = pageBgClr | formDisplayTitle | formDisplayTitleClr |
                                    formDisplayTitleAlign | formDescription | formDescriptionClr |
                                    formDescriptionAlign | formDisplayButtons | includeFooter;
inline constexpr unsigned kFooter = footerTxt | footerLink | footerTxtClr | footerTxtAlign;
}  // namespace page_keys

// Every field a page record can have. A record type leaves the fields of keys it does not read
// absent.
struct PageModelFields {
  std::optional<QString> pageBgClr;
  std::optional<PlatformTextModel> formDisplayTitle;
  std::optional<QString> formDisplayTitleClr;
  std::optional<QString> formDisplayTitleAlign;
  std::optional<PlatformTextModel> formDescription;
  std::optional<QString> formDescriptionClr;
  std::optional<QString> formDescriptionAlign;
  std::optional<QList<FormInputModel>> formInputs;
  std::optional<QList<CardFormInputModel>> cardFormInputs;
  std::optional<QList<FormDisplayButtonModel>> formDisplayButtons;
  std::optional<bool> includeFooter;
  std::optional<PlatformTextModel> footerTxt;
  std::optional<PlatformTextModel> footerLink;
  std::optional<QString> footerTxtClr;
  std::optional<QString> footerTxtAlign;
  std::optional<QString> btnTextClr;
  std::optional<QString> btnDisabledBgClr;
  std::optional<QString> btnEnabledBgClr;

  friend bool operator==(const PageModelFields&, const PageModelFields&) = default;

  // The first entry of "formDisplayButtons", when there is one.
  [[nodiscard]] const FormDisplayButtonModel* firstButton() const;
  // The first entry of "formInputs", when there is one.
  [[nodiscard]] const FormInputModel* firstInput() const;

 protected:
  void read(const QJsonObject& json, unsigned keys);
  [[nodiscard]] QJsonObject write(unsigned keys) const;
};

// A page record reading exactly the keys in `Keys`; the tag keeps the record types apart.
template <unsigned Keys, typename Tag>
struct PageModel : PageModelFields {
  static constexpr unsigned kKeys = Keys;
  static PageModel fromJson(const QJsonObject& json) {
    PageModel model;
    model.read(json, Keys);
    return model;
  }
  [[nodiscard]] QJsonObject toJson() const { return write(Keys); }
  friend bool operator==(const PageModel&, const PageModel&) = default;
};

using UsernameModel =
    PageModel<page_keys::kHeader | page_keys::formInputs | page_keys::kFooter, struct UsernameTag>;
using PinModel =
    PageModel<page_keys::kHeader | page_keys::formInputs | page_keys::kFooter, struct PinTag>;
using NonceModel =
    PageModel<page_keys::kHeader | page_keys::formInputs | page_keys::kFooter, struct NonceTag>;
using CardModel = PageModel<page_keys::kHeader | page_keys::cardFormInputs, struct CardTag>;
using DeviceModel = PageModel<page_keys::kHeader, struct DeviceTag>;
using LetterModel = PageModel<page_keys::kHeader, struct LetterTag>;
using ActivationSuccessModel = PageModel<page_keys::kHeader, struct ActivationSuccessTag>;
using VerifyWaitingModel = PageModel<page_keys::kHeader | page_keys::btnTextClr |
                                         page_keys::btnDisabledBgClr | page_keys::btnEnabledBgClr,
                                     struct VerifyWaitingTag>;

// The loading text while a pending confirmation is cancelled or timed out ("formDisplayTitle").
struct CancelTransactionLoaderModel {
  std::optional<PlatformTextModel> loaderTitle;

  static CancelTransactionLoaderModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const CancelTransactionLoaderModel&,
                         const CancelTransactionLoaderModel&) = default;
};

struct PagesModel {
  std::optional<UsernameModel> username;
  std::optional<PinModel> pin;
  std::optional<DeviceModel> device;
  std::optional<VerifyWaitingModel> verifyWaiting;
  std::optional<CancelTransactionLoaderModel> cancelTransactionLoader;
  std::optional<CardModel> card;
  std::optional<LetterModel> letter;
  std::optional<ActivationSuccessModel> activationSuccess;
  std::optional<NonceModel> nonce;

  static PagesModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const PagesModel&, const PagesModel&) = default;
};

// The page configuration the onboarding start page carries.
struct PageConfigModel {
  std::optional<QString> font;
  std::optional<PagesModel> pages;

  // Throws PageConfigTypeError when a present value has the wrong JSON type.
  static PageConfigModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const PageConfigModel&, const PageConfigModel&) = default;
};

// A colour text as an ARGB value: "#333" is 0xFF333333; nothing is 0 (transparent); otherwise
// every "#" becomes "0xFF" and the text is read as a decimal or "0x" hexadecimal integer whose
// low 32 bits are the colour; a text that does not read is opaque black.
quint32 parseColor(const std::optional<QString>& text);

}  // namespace rododez::onboarding
