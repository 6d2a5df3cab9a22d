#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace rododez::transactions {

// The older transaction format. Each record reads itself from a JSON object (failing with
// TransactionFormatError on a value of the wrong type) and writes itself back with the same keys.

struct ValueDate {
  QString yetAnotherDate;  // "yetAnotherDate"

  static ValueDate fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct ValueAmount {
  QString currency;      // "currency": an ISO code such as "CHF"
  QString value;         // "value": an integer amount in minor units, in decimal digits
  qint64 precision = 0;  // "precision": the number of decimals

  static ValueAmount fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct AuthorizationDataEn {
  QString key;                         // "key"
  QString valueText;                   // "valueText"
  std::optional<ValueDate> valueDate;  // "valueDate"

  static AuthorizationDataEn fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct DataSummary {
  QString key;                             // "key"
  std::optional<ValueAmount> valueAmount;  // "valueAmount"
  QString valueText;                       // "valueText"

  static DataSummary fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

struct TokenConfirmationTransaction {
  QString transactionid;                           // "transactionid"
  QString introduction1En;                         // "introduction1_en"
  QString authorizationHeaderEn;                   // "authorizationHeader_en"
  QList<AuthorizationDataEn> authorizationDataEn;  // "authorizationData_en"
  QList<DataSummary> dataSummaryEn;                // "dataSummary_en" (required)

  static TokenConfirmationTransaction fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;
};

}  // namespace rododez::transactions
