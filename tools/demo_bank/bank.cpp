// rododez_bank: acts as the bank against the running demo program, through its stand-in engine's
// control socket. See `rododez_bank help`.

#include <flatbuffers/idl.h>
#include <flatbuffers/util.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "control_client.h"

namespace {

using rododez::demo::controlSocketPath;
using rododez::demo::sendControl;

// The longest amount a payment takes: digits before the decimal point, and decimal places.
constexpr qsizetype kAmountDigits = 15;
constexpr qsizetype kAmountDecimals = 6;

constexpr auto kUsage = "usage: ./scripts/bank [--variant vokas|zephon] COMMAND";

// One command of the help: as typed, what it does, and why the identity-server variant refuses it
// (null when that variant shows it too). The help of a variant lists only what it shows, and the
// bank refuses the rest with the reason given here.
struct CommandHelp {
  // The word refusal() compares with the typed command. The pair offline and online shares one
  // entry under offline.
  const char* name;
  // helpFor() measures this against its text column, so a long synopsis gets a line to itself.
  const char* synopsis;
  // May hold line breaks; helpFor() indents the lines after each break, so none are indented by
  // hand for the column here.
  const char* text;
  const char* identityServerRefusal;
};

// The order here is the order of the help. The table drives only the help and the refusals: a new
// command also needs its own branch in parsedCommand(), and a command without an entry here cannot
// be refused for a variant.
constexpr CommandHelp kCommands[] = {
    {"enrol-code", "enrol-code CODE", "the activation code the engine accepts from now on",
     "the identity-server variant takes no activation code: its customers enrol at the identity "
     "server, with the e-mail address, PIN and one-time code the demo bank printed"},
    {"login", "login [TEXT]", "push a login confirmation (TEXT: where the login comes from)",
     nullptr},
    {"payment", "payment TEXT [AMOUNT [CURRENCY]]",
     "push a payment confirmation, e.g. payment \"Rent for March\" 1250.00 CHF\n"
     "(AMOUNT: up to 15 digits with up to 6 decimal places,\n"
     "CURRENCY: three capital letters)",
     nullptr},
    {"message", "message TEXT", "send a display message (shown with a QR code)", nullptr},
    {"offline", "offline | online", "the engine loses or regains its connection",
     "the identity-server variant does not show the engine's connection (the offline view "
     "belongs to the first variant's dashboard): the program would show nothing"},
    {"update", "update available|necessary",
     "the next PIN login is answered with an available or a necessary update:\n"
     "log out and in again to see its prompt; the program downloads and checks\n"
     "the demo bank's installer (Linux cannot start it: then the update error)",
     "the identity-server variant does not take updates from the engine: it looks for them "
     "in the identity server's app-settings document at the address built into the program "
     "(RODODEZ_IDP_BASE_URL), which the demo bank does not serve"},
    {"error", "error CODE [TEXT]",
     "raise a runtime error in the engine; the program shows\n"
     "  500000029  the certificate is locked\n"
     "  500000030  the device is locked\n"
     "  500000031  the user is locked\n"
     "  any other  \"something went wrong\" with the code, e.g. error 123\n"
     "and ignores the connection codes 201000254-201000256 and\n"
     "601000254-601000256 (use offline and online for those)",
     "the identity-server variant shows no runtime errors: the program would show nothing"},
    {"requests", "requests", "list the requests the engine received (secrets shown as \"*\")",
     nullptr},
    {"help", "help", "this text", nullptr},
};

// An exact match; every other value, the empty one included, is treated as the first variant.
bool identityServerVariant(const QString& variant) { return variant == QLatin1String("zephon"); }

// Why `variant` refuses the command `name`; nothing when it shows it.
std::optional<QString> refusal(const QString& name, const QString& variant) {
  if (!identityServerVariant(variant)) return std::nullopt;
  // The table has no entry called online. Without this mapping the word would find no refusal and
  // go on to the parser as if the variant showed it.
  const QString command = name == QLatin1String("online") ? QStringLiteral("offline") : name;
  for (const CommandHelp& help : kCommands) {
    if (command == QLatin1String(help.name) && help.identityServerRefusal != nullptr)
      return QString::fromUtf8(help.identityServerRefusal);
  }
  // A word the table does not know also ends here, so that parsedCommand() is the one to report it
  // as unknown.
  return std::nullopt;
}

// The commands `variant` shows, each with what it does.
QString helpFor(const QString& variant) {
  // Width of the synopsis column, counting its two leading spaces.
  constexpr qsizetype kTextColumn = 24;
  const bool identityServer = identityServerVariant(variant);
  QString text = identityServer ? QStringLiteral("The identity-server variant (zephon) shows:\n")
                                : QStringLiteral("The first variant (vokas) shows:\n");
  QStringList refused;
  for (const CommandHelp& help : kCommands) {
    if (identityServer && help.identityServerRefusal != nullptr) {
      refused.append(QString::fromUtf8(help.name));
      // One entry covers two commands, and the closing sentence has to name both words.
      if (refused.back() == QLatin1String("offline")) refused.append(QStringLiteral("online"));
      continue;
    }
    QString line = QStringLiteral("  ") + QString::fromUtf8(help.synopsis);
    // At least two spaces must remain before the text. "  login [TEXT]" has 14 characters, 16 with
    // the gap, and is padded to 24; the payment synopsis comes to 34, 36 with the gap, so its text
    // starts on the next line, behind 24 spaces.
    line = line.size() + 2 <= kTextColumn ? line.leftJustified(kTextColumn)
                                          : line + QLatin1Char('\n') + QString(kTextColumn, ' ');
    line += QString::fromUtf8(help.text).replace(QStringLiteral("\n"),
                                                 QLatin1Char('\n') + QString(kTextColumn, ' '));
    text += line + QLatin1Char('\n');
  }
  if (!refused.isEmpty()) {
    text += QStringLiteral("\nIt shows nothing of %1: the bank refuses them and says why.\n")
                .arg(refused.join(QStringLiteral(", ")));
  }
  return text;
}

// The help for the variant asked for or running; without one, for each variant.
QString usage(const QStringList& variants) {
  QString text = QString::fromLatin1(kUsage) + QStringLiteral("\n\n");
  text += QStringLiteral("Acts as the bank against the program that ./scripts/run started.");
  // main() passes two names when no demo answers as well as when both do, and the sentence is
  // worded to hold for both.
  if (variants.size() > 1)
    text += QStringLiteral("\nNo single demo is running: what each variant shows follows.");
  text += QStringLiteral("\n");
  for (const QString& variant : variants) text += QStringLiteral("\n") + helpFor(variant);
  text += QStringLiteral("\nWith demos of both variants running, --variant chooses one.");
  return text;
}

// Converts to the encoding of the locale, as the help and the listed requests can hold characters
// beyond ASCII. The temporary byte array lives until fputs returns, which keeps the pointer valid.
void out(const QString& text) {
  std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
}
// Gives back the exit status, so that main() can report and leave in one statement.
int fail(const QString& text) {
  std::fputs(("bank: " + text + "\n").toLocal8Bit().constData(), stderr);
  return 1;
}

// The French and Italian entries reuse the English text. Callers pass the same string twice for
// words typed by the user, which have no translation.
QJsonObject texts(const QString& en, const QString& de) {
  return {{"en", en}, {"de", de}, {"fr", en}, {"it", en}};
}

// The upper bound is exclusive, so the number runs from 100000 to 999998 and has six digits. It is
// drawn at random, with no check against earlier ones.
QString transactionId() {
  return QStringLiteral("DEMO-%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
}

// Builds a document with a metadata, a functionality and a data part; the rows in the data part
// keep the order of the array.
QString loginText(const QString& from) {
  const QJsonObject data{
      {"metadata", QJsonObject{{"version", 2}, {"transactionId", transactionId()}}},
      {"functionality",
       QJsonObject{
           {"pageHeader", QJsonObject{{"value", texts("Confirm login", "Login bestätigen")}}}}},
      {"data", QJsonArray{QJsonObject{{"type", "text"},
                                      {"title", texts("Service", "Dienst")},
                                      {"value", texts("E-Banking", "E-Banking")}},
                          QJsonObject{{"type", "text"},
                                      {"title", texts("From", "Von")},
                                      {"value", texts(from, from)}}}}};
  // The document is returned as a string because the control command carries it in its text field:
  // JSON inside a JSON string.
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
}

QString paymentText(const QString& text, const std::optional<QString>& amount,
                    const QString& currency) {
  // The payment text is the first row in every case; the amount row follows only when an amount
  // was given.
  QJsonArray rows{QJsonObject{
      {"type", "text"}, {"title", texts("Payment", "Zahlung")}, {"value", texts(text, text)}}};
  // The currency appears only as the prefix of this row, so the default currency has no effect on
  // a payment without an amount. The amount stays a string, which keeps 1250.00 from being
  // shortened to 1250.
  if (amount) {
    rows.append(QJsonObject{{"type", "amount"},
                            {"title", texts("Amount", "Betrag")},
                            {"value", texts(*amount, *amount)},
                            {"prefix", texts(currency, currency)}});
  }
  const QJsonObject data{
      {"metadata", QJsonObject{{"version", 2}, {"transactionId", transactionId()}}},
      {"functionality",
       QJsonObject{
           {"pageHeader", QJsonObject{{"value", texts("Confirm payment", "Zahlung bestätigen")}}}}},
      {"data", rows}};
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
}

// The event schema read by FlatBuffers' own parser, to print the requests as JSON.
struct Schema {
  // Owns the table and enumeration definitions that enumValue() and json() look up, so it has to
  // live as long as the schema is used.
  std::unique_ptr<flatbuffers::Parser> parser;
  std::map<int, std::string> tables;  // event id -> table name

  // Gives nothing as soon as one schema file cannot be read or parsed. listRequests() then still
  // lists the requests, by event number and size.
  static std::optional<Schema> load() {
    flatbuffers::IDLOptions options;
    // FlatBuffers normally leaves a scalar equal to its default out of the buffer. Printing it all
    // the same shows the reader every scalar field, and keeps a confirmationType at its default
    // from looking absent and turning into -1.
    options.output_default_scalars_in_json = true;
    // Puts field names in quotes, which QJsonDocument needs to read the text back in
    // listRequests().
    options.strict_json = true;
    // A negative step prints without indentation or line breaks.
    options.indent_step = -1;
    Schema schema{std::make_unique<flatbuffers::Parser>(options), {}};
    const std::string include = RODODEZ_SCHEMA_SOURCE_DIR;
    // The parser expects a list ended by a null pointer. The entries point into the string above,
    // which therefore has to outlive the loop.
    const char* includePaths[] = {include.c_str(), nullptr};
    QStringList files;
    QDirIterator it(QStringLiteral(RODODEZ_SCHEMA_SOURCE_DIR), {QStringLiteral("*.fbs")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
    // The directory iterator promises no order; sorting makes the parse order the same on each
    // run.
    files.sort();
    // One parser reads all the files, so the definitions add up and later lookups see the whole
    // schema.
    for (const QString& file : files) {
      std::string source;
      const QByteArray name = QFile::encodeName(file);
      if (!flatbuffers::LoadFile(name.constData(), false, &source) ||
          !schema.parser->Parse(source.c_str(), includePaths, name.constData())) {
        return std::nullopt;
      }
    }
    for (const auto* table : schema.parser->structs_.vec) {
      // The lowest offset identifies the first field without relying on the order of the vector.
      // In a table the offsets are vtable positions: 4 for the first field, 6 for the next.
      const flatbuffers::FieldDef* first = nullptr;
      for (const auto* field : table->fields.vec) {
        if (first == nullptr || field->value.offset < first->value.offset) first = field;
      }
      // Only definitions that begin with eventid are events; helper tables and empty ones are left
      // out of the map.
      if (first == nullptr || first->name != "eventid") continue;
      // The default value of the field serves as the event number, unless the table has an
      // event_id attribute, which then takes precedence.
      int id = std::stoi(first->value.constant);
      if (const auto* attribute = table->attributes.Lookup("event_id"))
        id = std::stoi(attribute->constant);
      // emplace keeps the first table when two share an id. The name is stored with its namespace
      // because json() hands it to SetRootType().
      schema.tables.emplace(id, table->defined_namespace->GetFullyQualifiedName(table->name));
    }
    return schema;
  }

  // The number of an enumeration value as the printer writes it (by name, or a number it has no
  // name for).
  [[nodiscard]] int enumValue(const char* enumName, const QJsonValue& value) const {
    // A field that is missing is no string either and gives -1, as does a name the enumeration
    // does not have.
    if (!value.isString()) return value.toInt(-1);
    const auto* def = parser->enums_.Lookup(std::string("rododez.schema.") + enumName);
    const auto* member = def != nullptr ? def->Lookup(value.toString().toStdString()) : nullptr;
    return member != nullptr ? static_cast<int>(member->GetAsInt64()) : -1;
  }

  // Selects the table of the event as the parser's root and prints the bytes as that table. The
  // root is state kept in the shared parser, which changes although this method is const, so it is
  // set anew on each call.
  [[nodiscard]] std::optional<std::string> json(int id, const QByteArray& bytes) const {
    const auto table = tables.find(id);
    if (table == tables.end() || !parser->SetRootType(table->second.c_str())) return std::nullopt;
    std::string text;
    // An empty request has no root to read and must be turned away before the printer touches it.
    if (bytes.isEmpty() || !flatbuffers::GenerateText(*parser, bytes.constData(), &text))
      return std::nullopt;
    return text;
  }
};

// An unlisted number is shown as it is; the -1 that enumValue() gives for an unreadable value
// becomes "answer -1".
QString answerName(int type) {
  switch (type) {
    case 0: return QStringLiteral("accepted");
    case 1: return QStringLiteral("declined");
    case 2: return QStringLiteral("timed out");
    default: return QStringLiteral("answer %1").arg(type);
  }
}

// Longer texts are cut in the listing; the engine keeps them whole.
constexpr qsizetype kListedTextLength = 1000;
// Shortest array of byte values that is replaced by its digest: 15 values are still listed as
// numbers, 16 are not.
constexpr qsizetype kListedBytesWhole = 16;

// A field as a person reads it in the listing: a byte vector (which the schema printer writes as a
// run of numbers) as its size and the start of its SHA-256, a long text cut with its length.
// Fields are listed by name.
QJsonValue readable(const QJsonValue& value) {
  if (value.isObject()) {
    QJsonObject object = value.toObject();
    // Works on a copy of the object and recurses, so nested tables are shortened by the same
    // rules.
    for (auto it = object.begin(); it != object.end(); ++it) *it = readable(*it);
    return object;
  }
  if (value.isString()) {
    const QString text = value.toString();
    if (text.size() <= kListedTextLength) return text;
    // A text of 1200 characters becomes its first 1000 and the note "(1200 characters)". The size
    // counts UTF-16 units, as QString does.
    return text.left(kListedTextLength) + QStringLiteral("… (%1 characters)").arg(text.size());
  }
  if (!value.isArray()) return value;
  const QJsonArray array = value.toArray();
  QByteArray bytes;
  for (const auto& item : array) {
    const int byte = item.toInt(-1);
    // One element that is not a whole number from 0 to 255 is enough to treat the array as an
    // ordinary list, such as [1, 300] or a list of strings. Its elements are then made readable
    // one by one, and the bytes gathered so far are dropped.
    if (!item.isDouble() || byte < 0 || byte > 255 || item.toDouble() != byte) {
      QJsonArray items;
      for (const auto& element : array) items.append(readable(element));
      return items;
    }
    bytes.append(static_cast<char>(byte));
  }
  // A few numbers read better as they are.
  if (bytes.size() < kListedBytesWhole) return array;
  // Equal contents give equal digests, so two requests can be compared by eye. The 12 hex digits
  // shown stand for the first 6 bytes.
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  return QStringLiteral("<%1 bytes, sha256 %2…>")
      .arg(bytes.size())
      .arg(QString::fromLatin1(digest.left(12)));
}

int listRequests(const QJsonObject& status) {
  const std::optional<Schema> schema = Schema::load();
  const QJsonArray requests = status.value("requests").toArray();
  const qint64 dropped = status.value("requestsDropped").toInteger();
  if (requests.isEmpty() && dropped == 0) {
    out(QStringLiteral("The engine has received no request yet."));
  }
  // The engine keeps only its newest requests: the numbers go on from those it no longer has.
  if (dropped > 0) out(QStringLiteral("(%1 earlier requests are no longer kept)").arg(dropped));
  // With 40 requests dropped, the first one listed is number 41, so a request keeps its number
  // between two listings.
  qint64 number = dropped;
  for (const auto& value : requests) {
    const QJsonObject request = value.toObject();
    const int id = request.value("eventId").toInt();
    const QByteArray bytes = QByteArray::fromBase64(request.value("bytes").toString().toLatin1());
    QString line = QStringLiteral("%1. event %2").arg(++number).arg(id);
    std::optional<std::string> json;
    if (schema) {
      // The table name is added before decoding is tried, so an event whose bytes cannot be
      // printed still shows its name. Only the part after the last dot is shown.
      if (const auto table = schema->tables.find(id); table != schema->tables.end()) {
        line += QStringLiteral(" ") +
                QString::fromStdString(table->second).section(QLatin1Char('.'), -1);
      }
      json = schema->json(id, bytes);
    }
    if (json) {
      const QJsonObject fields = QJsonDocument::fromJson(QByteArray::fromStdString(*json)).object();
      // The answer to a confirmation request, in words.
      if (id == 16) {
        line += QStringLiteral(" (%1)").arg(
            answerName(schema->enumValue("ConfirmationType", fields.value("confirmationType"))));
      }
      line += QStringLiteral(": ") +
              QString::fromUtf8(
                  QJsonDocument(readable(fields).toObject()).toJson(QJsonDocument::Compact));
    } else {
      // Reached without a schema, for an event id the schema does not have, and for bytes that
      // could not be printed.
      line += QStringLiteral(": %1 bytes").arg(bytes.size());
    }
    out(line);
  }
  return 0;
}

// The command the words ask for, whatever the variant.
std::optional<QJsonObject> parsedCommand(const QStringList& words, QString* error) {
  // The list must not be empty; main() answers an empty command line with the help before it comes
  // here.
  const QString& name = words.front();
  // Gives nothing past the end of the list, which lets the optional arguments fall back to a
  // default.
  const auto arg = [&words](qsizetype i) {
    return i < words.size() ? std::optional<QString>(words[i]) : std::nullopt;
  };
  // Each branch tests the number of words along with the name, so a known command with too many or
  // too few falls through to the general error at the end.
  if (name == QLatin1String("enrol-code") && words.size() == 2) {
    return QJsonObject{{"command", "setActivationCode"}, {"code", words[1]}};
  }
  if (name == QLatin1String("login") && words.size() <= 2) {
    return QJsonObject{
        {"command", "postBanner"},
        {"bannerType", 2},
        {"text", loginText(arg(1).value_or(QStringLiteral("Chrome on Windows, Bern")))},
        {"timeout", 120}};
  }
  if (name == QLatin1String("payment") && words.size() >= 2 && words.size() <= 4) {
    // Digits are required on both sides of the point, so ".50", "5." and "-5" are refused. The two
    // groups keep the digits before and after it for the length checks below.
    static const QRegularExpression amountPattern(QStringLiteral(R"(^([0-9]+)(?:\.([0-9]+))?$)"));
    static const QRegularExpression currencyPattern(QStringLiteral("^[A-Z]{3}$"));
    if (const auto amount = arg(2)) {
      const QRegularExpressionMatch parts = amountPattern.match(*amount);
      if (!parts.hasMatch()) {
        *error = QStringLiteral(
                     "the amount must be digits with an optional decimal point, such as "
                     "1250.00 (not \"%1\")")
                     .arg(*amount);
        return std::nullopt;
      }
      if (parts.capturedLength(1) > kAmountDigits) {
        *error = QStringLiteral(
                     "the amount has at most %1 digits before the decimal point (\"%2\" has %3)")
                     .arg(kAmountDigits)
                     .arg(*amount)
                     .arg(parts.capturedLength(1));
        return std::nullopt;
      }
      // Without a decimal point the second group has captured nothing and its length is 0, so
      // whole amounts pass.
      if (parts.capturedLength(2) > kAmountDecimals) {
        *error = QStringLiteral("the amount has at most %1 decimal places (\"%2\" has %3)")
                     .arg(kAmountDecimals)
                     .arg(*amount)
                     .arg(parts.capturedLength(2));
        return std::nullopt;
      }
    }
    // A currency is the fourth word, so it cannot be given without an amount, which has been
    // checked by now.
    if (const auto currency = arg(3); currency && !currencyPattern.match(*currency).hasMatch()) {
      *error =
          QStringLiteral("the currency must be three capital letters, such as CHF (not \"%1\")")
              .arg(*currency);
      return std::nullopt;
    }
    return QJsonObject{
        {"command", "postBanner"},
        {"bannerType", 2},
        {"text", paymentText(words[1], arg(2), arg(3).value_or(QStringLiteral("CHF")))},
        {"timeout", 120}};
  }
  if (name == QLatin1String("message") && words.size() == 2) {
    // Unlike the confirmations, this text is a flat object with one language, and its timeout sits
    // inside it instead of in the command.
    QJsonObject text{{"title", "Message from your bank"},
                     {"nonce", transactionId()},
                     {"instruction", words[1]},
                     {"timeout", 60}};
    return QJsonObject{
        {"command", "postBanner"},
        {"bannerType", 0},
        {"text", QString::fromUtf8(QJsonDocument(text).toJson(QJsonDocument::Compact))}};
  }
  if (name == QLatin1String("offline") && words.size() == 1)
    return QJsonObject{{"command", "postConnectionState"}, {"state", 2}};
  if (name == QLatin1String("online") && words.size() == 1)
    return QJsonObject{{"command", "postConnectionState"}, {"state", 1}};
  if (name == QLatin1String("update") && words.size() == 2 &&
      (words[1] == QLatin1String("available") || words[1] == QLatin1String("necessary"))) {
    // The engine answers the next PIN login with the update status.
    return QJsonObject{{"command", "scriptReply"},
                       {"requestId", 27},
                       {"status", words[1] == QLatin1String("available") ? 1 : 8}};
  }
  if (name == QLatin1String("error") && (words.size() == 2 || words.size() == 3)) {
    bool number = false;
    // Also fails for a number beyond the range of int: 500000029 passes, 3000000000 is reported as
    // not a number.
    const int code = words[1].toInt(&number);
    if (!number) {
      *error = QStringLiteral("the error code must be a number");
      return std::nullopt;
    }
    QJsonObject command{{"command", "postRuntimeError"}, {"code", code}};
    // The text field is left out when none was typed, instead of being sent empty.
    if (words.size() == 3) command.insert("text", words[2]);
    return command;
  }
  // The answer to status carries the requests; main() hands it to listRequests().
  if (name == QLatin1String("requests") && words.size() == 1)
    return QJsonObject{{"command", "status"}};
  *error = QStringLiteral("unknown command or wrong arguments: ") + words.join(QLatin1Char(' ')) +
           QStringLiteral(" (see ./scripts/bank help)");
  return std::nullopt;
}

// The command the words ask for in `variant`: refused, with the reason, when the variant would
// show nothing of it, whatever its arguments (the reason helps more than a usage complaint about a
// command that could not be used there anyway).
std::optional<QJsonObject> commandFor(const QStringList& words, const QString& variant,
                                      QString* error) {
  if (const auto why = refusal(words.front(), variant)) {
    *error = *why;
    return std::nullopt;
  }
  return parsedCommand(words, error);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // Drops the program name, so that the first word is the option or the command.
  QStringList words = QCoreApplication::arguments().mid(1);
  QString variant;
  // The option counts only as the first words of the command line. Without a value it stays in the
  // list and ends up reported as an unknown command.
  if (words.size() >= 2 && words.front() == QLatin1String("--variant")) {
    variant = words[1];
    words = words.mid(2);
    if (variant != QLatin1String("vokas") && variant != QLatin1String("zephon")) {
      return fail(QStringLiteral("the variant is vokas or zephon"));
    }
  }
  // The running demo: the one asked for, or the only one listening.
  const auto runningDemos = [&variant] {
    QStringList running;
    for (const QString& candidate : {QStringLiteral("vokas"), QStringLiteral("zephon")}) {
      if (!variant.isEmpty() && candidate != variant) continue;
      // Any answer counts as running, whatever state it reports. The result is empty or holds one
      // or both names, the first variant before the second.
      if (sendControl(controlSocketPath(candidate), {{"command", "engineState"}}))
        running.append(candidate);
    }
    return running;
  };
  if (words.isEmpty() || words.front() == QLatin1String("help") ||
      words.front() == QLatin1String("--help")) {
    // The help of the variant asked for, or of the one running; of each when that is not known.
    QStringList variants{variant};
    if (variant.isEmpty()) {
      variants = runningDemos();
      // With no demo or with both, no single variant can be meant, so the help covers the two.
      if (variants.size() != 1) variants = {QStringLiteral("vokas"), QStringLiteral("zephon")};
    }
    out(usage(variants));
    // Calling without a command is a usage error and exits with 1, although it prints the same
    // text as help, which exits with 0.
    return words.isEmpty() ? 1 : 0;
  }
  QString error;
  // Parsing comes before any socket is contacted, so most mistakes in the arguments are reported
  // even when no demo runs. The first variant stands in while none is chosen, as it refuses no
  // command.
  std::optional<QJsonObject> command =
      commandFor(words, variant.isEmpty() ? QStringLiteral("vokas") : variant, &error);
  // Without a variant, a command the first variant cannot parse may still be one the running
  // identity-server demo refuses for a reason of its own: that is asked below.
  if (!command && !(variant.isEmpty() && refusal(words.front(), QStringLiteral("zephon"))))
    return fail(error);

  const QStringList running = runningDemos();
  // The parse error stands unless the identity-server demo alone is running. For "error abc" that
  // demo leads to the refusal below, while in the other cases the complaint about the number is
  // printed.
  if (!command && (running.size() != 1 || running.front() != QLatin1String("zephon")))
    return fail(error);
  if (running.isEmpty()) {
    return fail(QStringLiteral("no demo program is running") +
                (variant.isEmpty() ? QString() : QStringLiteral(" for ") + variant) +
                QStringLiteral(": start one with ./scripts/run"));
  }
  if (running.size() > 1)
    return fail(QStringLiteral("demos of both variants are running: choose one with --variant"));
  // The words were parsed as if for the first variant, so they are checked again for the demo
  // found. This is also the one way on for a command that failed to parse above; past this point
  // the command is set.
  if (variant.isEmpty() && running.front() == QLatin1String("zephon")) {
    command = commandFor(words, running.front(), &error);
    if (!command) return fail(error);
  }
  const auto answer = sendControl(controlSocketPath(running.front()), *command);
  if (!answer) return fail(answer.error());
  // The listing comes before the check of "ok" because its answer is data to print, not just a
  // confirmation.
  if (words.front() == QLatin1String("requests")) return listRequests(*answer);
  // An answer without an "ok" field counts as success. When a refusal has no error text, the
  // question about the missing reply port is shown instead.
  if (answer->contains("ok") && !answer->value("ok").toBool()) {
    return fail(QStringLiteral("the engine refused: ") +
                answer->value("error").toString(
                    QStringLiteral("no reply port yet; is the program still starting?")));
  }
  out(QStringLiteral("done"));
  return 0;
}
