/*
 * Converts the nested JSON of the newer transaction format into records and back. Reading starts
 * at TransactionNewFormatJsonModel::fromJson, which hands each inner object to its own record's
 * fromJson through the json_reading helpers; writing descends the same way through optionalJson
 * and writeAll. The functions share no state, and nothing here catches a format error, so it
 * reaches the caller in place of a half-filled model. A key has to be spelled alike in a fromJson
 * and its toJson, or the field is lost on a round trip.
 */
#include "transactions/tms/data/models/transaction_new_format_json_model.h"

#include <QJsonArray>

#include "transactions/tms/data/models/json_reading.h"

namespace rododez::transactions {

namespace jr = json_reading;

namespace {

template <typename T>
QJsonValue optionalJson(const std::optional<T>& record) {
  // An absent record becomes a JSON null, which is what a default QJsonValue holds, so its key
  // stays in the written object instead of disappearing.
  return record ? QJsonValue(record->toJson()) : QJsonValue();
}

}  // namespace

Metadata Metadata::fromJson(const QJsonObject& json) {
  Metadata metadata;
  metadata.version = jr::integer(json, "version");
  metadata.supportedLanguages = jr::texts(json, "supportedLanguages");
  metadata.defaultLanguage = jr::text(json, "defaultLanguage");
  metadata.transactionId = jr::text(json, "transactionId");
  metadata.transactionTemplateType = jr::text(json, "transactionTemplateType");
  metadata.templateBackgroundColor = jr::text(json, "templateBackgroundColor");
  return metadata;
}

QJsonObject Metadata::toJson() const {
  return {{"version", version},
          {"supportedLanguages", QJsonArray::fromStringList(supportedLanguages)},
          {"defaultLanguage", defaultLanguage},
          {"transactionId", transactionId},
          {"transactionTemplateType", transactionTemplateType},
          {"templateBackgroundColor", templateBackgroundColor}};
}

ButtonValue ButtonValue::fromJson(const QJsonObject& json) {
  // The initialiser fills the fields by position, English and then German. Both are strings, so a
  // swap would still compile and would exchange the two languages.
  return ButtonValue{jr::text(json, "en"), jr::text(json, "de")};
}

QJsonObject ButtonValue::toJson() const { return {{"en", en}, {"de", de}}; }

// The language pair sits one level down, so {"value": {"en": "OK", "de": "OK"}} fills it, while a
// pair placed directly in this object is not looked at.
Accept Accept::fromJson(const QJsonObject& json) {
  return Accept{jr::record<ButtonValue>(json, "value", &ButtonValue::fromJson)};
}

QJsonObject Accept::toJson() const { return {{"value", optionalJson(value)}}; }

Button Button::fromJson(const QJsonObject& json) {
  // Both buttons have the same type, so only their position here tells them apart: accept first,
  // decline second.
  return Button{jr::record<Accept>(json, "accept", &Accept::fromJson),
                jr::record<Accept>(json, "decline", &Accept::fromJson)};
}

QJsonObject Button::toJson() const {
  return {{"accept", optionalJson(accept)}, {"decline", optionalJson(decline)}};
}

Platforms Platforms::fromJson(const QJsonObject& json) {
  return Platforms{jr::text(json, "android"), jr::text(json, "ios")};
}

QJsonObject Platforms::toJson() const { return {{"android", android}, {"ios", ios}}; }

DataToSend DataToSend::fromJson(const QJsonObject& json) {
  // Filled by position as well; the order must follow the declaration of the two strings.
  return DataToSend{jr::text(json, "referrer"), jr::text(json, "key")};
}

QJsonObject DataToSend::toJson() const { return {{"referrer", referrer}, {"key", key}}; }

RedirectAfterTransaction RedirectAfterTransaction::fromJson(const QJsonObject& json) {
  return RedirectAfterTransaction{
      jr::record<Platforms>(json, "platforms", &Platforms::fromJson),
      jr::record<DataToSend>(json, "dataToSend", &DataToSend::fromJson)};
}

QJsonObject RedirectAfterTransaction::toJson() const {
  return {{"platforms", optionalJson(platforms)}, {"dataToSend", optionalJson(dataToSend)}};
}

Functionality Functionality::fromJson(const QJsonObject& json) {
  Functionality functionality;
  functionality.expandableCount = jr::integer(json, "expandableCount");
  functionality.button = jr::record<Button>(json, "button", &Button::fromJson);
  // The page header has the shape of a button entry, a "value" holding both languages, so it
  // shares the Accept reader.
  functionality.pageHeader = jr::record<Accept>(json, "pageHeader", &Accept::fromJson);
  functionality.redirectAfterTransaction = jr::record<RedirectAfterTransaction>(
      json, "redirectAfterTransaction", &RedirectAfterTransaction::fromJson);
  return functionality;
}

QJsonObject Functionality::toJson() const {
  return {{"expandableCount", expandableCount},
          {"button", optionalJson(button)},
          {"pageHeader", optionalJson(pageHeader)},
          {"redirectAfterTransaction", optionalJson(redirectAfterTransaction)}};
}

Title Title::fromJson(const QJsonObject& json) {
  Title title;
  title.en = jr::text(json, "en");
  title.de = jr::text(json, "de");
  // Sizes are read as floating point, unlike the integer fields, so 12.5 keeps its fraction.
  title.fontSize = jr::number(json, "fontSize");
  title.fontColor = jr::text(json, "fontColor");
  return title;
}

QJsonObject Title::toJson() const {
  return {{"en", en}, {"de", de}, {"fontSize", fontSize}, {"fontColor", fontColor}};
}

Value Value::fromJson(const QJsonObject& json) {
  Value value;
  value.en = jr::text(json, "en");
  value.de = jr::text(json, "de");
  // This priority belongs to the inner "value" object. DataItem reads another one at row level,
  // and the two are stored separately.
  value.priority = jr::integer(json, "priority");
  value.fontSize = jr::number(json, "fontSize");
  value.fontColor = jr::text(json, "fontColor");
  return value;
}

QJsonObject Value::toJson() const {
  return {{"en", en},
          {"de", de},
          {"priority", priority},
          {"fontSize", fontSize},
          {"fontColor", fontColor}};
}

DataItem DataItem::fromJson(const QJsonObject& json) {
  DataItem item;
  item.type = jr::text(json, "type");
  item.title = jr::record<Title>(json, "title", &Title::fromJson);
  item.value = jr::record<Value>(json, "value", &Value::fromJson);
  // The prefix has the same fields as a title and therefore goes through the same reader.
  item.prefix = jr::record<Title>(json, "prefix", &Title::fromJson);
  item.priority = jr::integer(json, "priority");
  item.bgColor = jr::text(json, "bgColor");
  return item;
}

QJsonObject DataItem::toJson() const {
  return {{"type", type},
          {"title", optionalJson(title)},
          {"value", optionalJson(value)},
          {"prefix", optionalJson(prefix)},
          {"priority", priority},
          {"bgColor", bgColor}};
}

TransactionNewFormatJsonModel TransactionNewFormatJsonModel::fromJson(const QJsonObject& json) {
  TransactionNewFormatJsonModel model;
  model.metadata = jr::record<Metadata>(json, "metadata", &Metadata::fromJson);
  model.functionality = jr::record<Functionality>(json, "functionality", &Functionality::fromJson);
  // The flag marks the list as required, in contrast to the two optional records above.
  model.data = jr::records<DataItem>(json, "data", true, &DataItem::fromJson);
  return model;
}

QJsonObject TransactionNewFormatJsonModel::toJson() const {
  // Absent metadata or functionality is written as null, while the rows are written as a list even
  // when there are none.
  return {{"metadata", optionalJson(metadata)},
          {"functionality", optionalJson(functionality)},
          {"data", jr::writeAll(data)}};
}

}  // namespace rododez::transactions
