/*
 * Turns the JSON of a token confirmation into value structs and back. Reading goes from the
 * transaction down through its lists into the nested records, and a field of the wrong type at any
 * depth throws, so no half-read transaction is returned. Writing uses the same keys, so what is
 * written reads back to the same values.
 */
#include "transactions/tms/data/models/token_confirmation_transaction.h"

#include "transactions/tms/data/models/json_reading.h"

namespace rododez::transactions {

namespace jr = json_reading;

ValueDate ValueDate::fromJson(const QJsonObject& json) {
  return ValueDate{jr::text(json, "yetAnotherDate")};
}

QJsonObject ValueDate::toJson() const { return {{"yetAnotherDate", yetAnotherDate}}; }

ValueAmount ValueAmount::fromJson(const QJsonObject& json) {
  ValueAmount amount;
  amount.currency = jr::text(json, "currency");
  // The amount stays a text, so "12.50" keeps its digits as sent; an unquoted 12.50 is refused.
  amount.value = jr::text(json, "value");
  // 2 is accepted; 2.0 from `decodeObject` arrives as a marked string and throws.
  amount.precision = jr::integer(json, "precision");
  return amount;
}

QJsonObject ValueAmount::toJson() const {
  return {{"currency", currency}, {"value", value}, {"precision", precision}};
}

AuthorizationDataEn AuthorizationDataEn::fromJson(const QJsonObject& json) {
  AuthorizationDataEn data;
  data.key = jr::text(json, "key");
  data.valueText = jr::text(json, "valueText");
  data.valueDate = jr::record<ValueDate>(json, "valueDate", &ValueDate::fromJson);
  return data;
}

QJsonObject AuthorizationDataEn::toJson() const {
  QJsonObject json{{"key", key}, {"valueText", valueText}};
  // A missing date is written as null, which `record` reads back as no date.
  json.insert("valueDate", valueDate ? QJsonValue(valueDate->toJson()) : QJsonValue());
  return json;
}

DataSummary DataSummary::fromJson(const QJsonObject& json) {
  DataSummary summary;
  summary.key = jr::text(json, "key");
  summary.valueAmount = jr::record<ValueAmount>(json, "valueAmount", &ValueAmount::fromJson);
  summary.valueText = jr::text(json, "valueText");
  return summary;
}

QJsonObject DataSummary::toJson() const {
  QJsonObject json{{"key", key}, {"valueText", valueText}};
  json.insert("valueAmount", valueAmount ? QJsonValue(valueAmount->toJson()) : QJsonValue());
  return json;
}

TokenConfirmationTransaction TokenConfirmationTransaction::fromJson(const QJsonObject& json) {
  TokenConfirmationTransaction transaction;
  transaction.transactionid = jr::text(json, "transactionid");
  transaction.introduction1En = jr::text(json, "introduction1_en");
  transaction.authorizationHeaderEn = jr::text(json, "authorizationHeader_en");
  // This list may be absent and is then empty, whereas the summary below must be present, though
  // [] is enough.
  transaction.authorizationDataEn = jr::records<AuthorizationDataEn>(
      json, "authorizationData_en", false, &AuthorizationDataEn::fromJson);
  transaction.dataSummaryEn =
      jr::records<DataSummary>(json, "dataSummary_en", true, &DataSummary::fromJson);
  return transaction;
}

QJsonObject TokenConfirmationTransaction::toJson() const {
  // An authorization list that was absent when read is written as [].
  return {{"transactionid", transactionid},
          {"introduction1_en", introduction1En},
          {"authorizationHeader_en", authorizationHeaderEn},
          {"authorizationData_en", jr::writeAll(authorizationDataEn)},
          {"dataSummary_en", jr::writeAll(dataSummaryEn)}};
}

}  // namespace rododez::transactions
