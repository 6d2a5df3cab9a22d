#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "onboarding/trellu/models/strings_model.h"
#include "onboarding/trellu/state_management/trellu_state.h"
#include "platform/clock.h"

class QLabel;
class QVBoxLayout;

namespace rododez::onboarding {

class TrelluBloc;
class TypeChoice;
class MaskTextInputFormatter;

// What every onboarding page gets from its host. Like every module's page context it is a value
// each page keeps a copy of and owns nothing: the state machine outlives the pages it shows.
struct PageContext {
  TrelluBloc* bloc = nullptr;
  double scale = 1.0;  // S of the window
  int windowHeight = 750;
  ImagesModel images;
  StringsModel strings;
  QStringList userList;
  std::function<void()> closeFlow;         // leaves the onboarding page
  std::function<void()> closeToFirst;      // leaves every page down to the first one
  const platform::Clock* clock = nullptr;  // the buttons' tap locks; absent: the system clock
};

// The user-name, PIN and nonce pages share one layout: back arrow, title, description, input,
// main button and footer link.
class FormPage : public QWidget {
 public:
  enum class Kind { username, pin, nonce };
  FormPage(Kind kind, const PageFields& page, const FooterFields& footer, bool autofocus,
           QString hint, PageContext context, QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* input() const { return input_; }
  void submit();

 private:
  void addBackArrow(QVBoxLayout* layout, const PageFields& page);
  void addTexts(QVBoxLayout* layout, const PageFields& page);
  void addInput(QVBoxLayout* layout, const PageFields& page, bool autofocus, const QString& hint);
  QWidget* buildFooter(const FooterFields& footer);

  Kind kind_;
  PageContext context_;
  QLineEdit* input_ = nullptr;
  QStringList pin_;  // the PIN page's typed characters
};

class DevicePage : public QWidget {
 public:
  DevicePage(const Device& state, PageContext context, QWidget* parent = nullptr);
};

// Keeps its input, focus and error text while the card state changes.
class CardPage : public QWidget {
 public:
  CardPage(const CardState& state, PageContext context, QWidget* parent = nullptr);
  void setState(const CardState& state);
  [[nodiscard]] QLineEdit* input() const { return input_; }
  [[nodiscard]] QString errorText() const;
  void submit();
  void chooseType(CreditCardType type);

 private:
  QWidget* buildBackArrow(const CardState& state);
  QWidget* buildTypeChoices();
  void addCardInput(QVBoxLayout* layout, const CardState& state);
  void applyMask();

  PageContext context_;
  CreditCardType cardType_;
  QLineEdit* input_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  TypeChoice* master_ = nullptr;
  TypeChoice* visa_ = nullptr;
  std::shared_ptr<MaskTextInputFormatter> mask_;
};

class LetterPage : public QWidget {
 public:
  LetterPage(const LetterState& state, PageContext context, QWidget* parent = nullptr);
};

class VerifiyWaitingPage : public QWidget {
 public:
  VerifiyWaitingPage(const VerifyWaitingState& state, PageContext context,
                     QWidget* parent = nullptr);
};

}  // namespace rododez::onboarding
