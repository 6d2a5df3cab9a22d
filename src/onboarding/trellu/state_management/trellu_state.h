/*
 * States the enrolment flow can be in, each a plain struct put together from shared field groups
 * and held as one immutable, shared variant value. The bloc emits them through makeState, and the
 * page picks them apart with stateAs, baseOf and errorOf. Those helpers look at the alternative's
 * base classes, so what a state derives from decides how the page treats it.
 */
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "onboarding/trellu/state_management/trellu_event.h"
#include "onboarding/trellu_data/models/json_error_model.h"
#include "onboarding/trellu_domain/entities/trellu_entities.h"

namespace rododez::onboarding {

// A popup text pair of the flow's own.
struct CustomError {
  QString title;
  QString message;
  friend bool operator==(const CustomError&, const CustomError&) = default;
};

// What every state has.
struct TrelluStateBase {
  // While set, the page is disabled and covered by the spinner; the next state shown without it
  // lifts both.
  bool isLoading = false;
  bool showSecondaryText = false;
  // Empty means the page falls back to its general loading text.
  QString customLoadingText;
};

// The texts and colours of a page (colours as ARGB values).
struct PageFields {
  quint32 pageBgColor = 0;
  QString title;
  quint32 titleColor = 0;
  QString description;
  quint32 descriptionColor = 0;
  QString buttonText;
  quint32 buttonTextColor = 0;
  quint32 buttonColor = 0;
};

// Layout values no page shows.
struct LayoutFields {
  QString titleAlign;
  QString descriptionAlign;
  quint32 buttonDisabledColor = 0;
  bool includeFooter = false;
};

struct FooterFields {
  QString footerText;
  QString footerLink;
  quint32 footerTextColor = 0;
};

// Exactly one of the two is set.
struct ErrorFields {
  // The popup looks at customError first, so this one counts only while that is unset.
  std::optional<JsonErrorModel> jsonError;
  std::optional<CustomError> customError;
};

struct TrelluInitialState : TrelluStateBase {};
struct GettingPages : TrelluStateBase {};
// Carries no ErrorFields, so errorOf gives null for it and the page shows a blank widget instead
// of a popup.
struct ErrorGettingPageConfig : TrelluStateBase {};
struct GetUsername : TrelluStateBase, PageFields, FooterFields {
  bool autofocus = true;
};
struct GetUsernameError : TrelluStateBase, ErrorFields {};
struct GetPin : TrelluStateBase, PageFields, FooterFields {
  bool autofocus = true;
};
struct GetPinError : TrelluStateBase, ErrorFields {};
struct Device : TrelluStateBase, PageFields, LayoutFields {
  QList<TRLDevice> devices;
};
struct DevicePageError : TrelluStateBase, ErrorFields {};
struct CardState : TrelluStateBase, PageFields, LayoutFields {
  CreditCardType cardType = CreditCardType::master;
};
struct CardPageError : TrelluStateBase, ErrorFields {};
struct LetterState : TrelluStateBase, PageFields {};
struct VerifyWaitingState : TrelluStateBase, PageFields, LayoutFields {};
struct ActivateWithNoncePageState : TrelluStateBase, PageFields, FooterFields {
  bool autofocus = true;
  QString inputPlaceholder;
};
struct NoncePageError : TrelluStateBase, ErrorFields {};
struct ActivationCodeReceived : TrelluStateBase {
  QString activationCode;
  QString username;
};
struct PopPage : TrelluStateBase {};

using TrelluStateValue =
    std::variant<TrelluInitialState, GettingPages, ErrorGettingPageConfig, GetUsername,
                 GetUsernameError, GetPin, GetPinError, Device, DevicePageError, CardState,
                 CardPageError, LetterState, VerifyWaitingState, ActivateWithNoncePageState,
                 NoncePageError, ActivationCodeReceived, PopPage>;

// States compare by identity: every emission is a new object and the page reacts to each one.
using TrelluState = std::shared_ptr<const TrelluStateValue>;

// S must be one of the variant's alternatives. The result is never null, and two calls with equal
// fields still give different pointers.
template <typename S>
TrelluState makeState(S state) {
  return std::make_shared<const TrelluStateValue>(std::move(state));
}

// Gives null for a null state as well as for another alternative. The pointer leads into the
// shared object, so it is valid only while some TrelluState still holds that object.
template <typename S>
const S* stateAs(const TrelluState& state) {
  return state ? std::get_if<S>(state.get()) : nullptr;
}

// Needs a non-null state, unlike stateAs. It compiles only while every alternative derives from
// TrelluStateBase.
inline const TrelluStateBase& baseOf(const TrelluState& state) {
  return std::visit([](const auto& s) -> const TrelluStateBase& { return s; }, *state);
}

// The error fields of an error state, or null for the other states.
inline const ErrorFields* errorOf(const TrelluState& state) {
  return std::visit(
      [](const auto& s) -> const ErrorFields* {
        // Decided per alternative at compile time: a new state becomes an error state by deriving
        // from ErrorFields, with no list to extend here.
        if constexpr (std::is_base_of_v<ErrorFields, std::decay_t<decltype(s)>>) {
          return &s;
        } else {
          return nullptr;
        }
      },
      *state);
}

}  // namespace rododez::onboarding
