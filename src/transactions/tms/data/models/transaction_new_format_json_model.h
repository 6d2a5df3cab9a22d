/*
 * Declares the records of the newer transaction format as a tree of plain values, from the whole
 * model down to single texts in English and German. Nested objects are optional, so a reader has
 * to test each level before going deeper, while plain fields fall back to empty or 0.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace rododez::transactions {

// The newer transaction format with metadata. Records read themselves from JSON (failing with
// TransactionFormatError on a value of the wrong type) and write themselves back with the same
// keys.

struct Metadata {
  qint64 version = 0;
  QList<QString> supportedLanguages;
  QString defaultLanguage;
  QString transactionId;
  QString transactionTemplateType;
  QString templateBackgroundColor;

  static Metadata fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct ButtonValue {
  // Keep this order: fromJson fills the two strings by position.
  QString en;
  QString de;

  static ButtonValue fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct Accept {
  std::optional<ButtonValue> value;

  static Accept fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct Button {
  std::optional<Accept> accept;
  std::optional<Accept> decline;

  static Button fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct Platforms {
  QString android;
  QString ios;

  static Platforms fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct DataToSend {
  QString referrer;
  QString key;

  static DataToSend fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct RedirectAfterTransaction {
  std::optional<Platforms> platforms;
  std::optional<DataToSend> dataToSend;

  static RedirectAfterTransaction fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct Functionality {
  qint64 expandableCount = 0;
  std::optional<Button> button;
  // Reaching the heading text takes three checks: functionality, pageHeader and its value can each
  // be absent.
  std::optional<Accept> pageHeader;
  std::optional<RedirectAfterTransaction> redirectAfterTransaction;

  static Functionality fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct Title {
  QString en;
  QString de;
  double fontSize = 0;
  QString fontColor;

  static Title fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct Value {
  QString en;
  QString de;
  qint64 priority = 0;
  // The panel takes the size of a whole row, key included, from here; 0 counts as not given and
  // leads to the default sizes.
  double fontSize = 0;
  QString fontColor;

  static Value fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct DataItem {
  QString type;  // "amount" marks an amount
  std::optional<Title> title;
  std::optional<Value> value;
  // Despite its name, this text is placed after the value in an "amount" row.
  std::optional<Title> prefix;
  qint64 priority = 0;
  QString bgColor;

  static DataItem fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct TransactionNewFormatJsonModel {
  // This may be empty even for a text classed as the newer format, because the parser classes it
  // by the word "metadata" occurring anywhere in the JSON.
  std::optional<Metadata> metadata;
  std::optional<Functionality> functionality;
  QList<DataItem> data;  // required

  static TransactionNewFormatJsonModel fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

}  // namespace rododez::transactions
