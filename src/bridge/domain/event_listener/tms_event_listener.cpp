/*
 * Sorts four kinds of engine event into four streams. isSubscribed names the accepted types and
 * onEventReceived tests for the same four by cast, so a new kind has to be added to both. One
 * event adds at most one value to one stream; an unsupported banner or a missing text adds none.
 */
#include "bridge/domain/event_listener/tms_event_listener.h"

#include "core_transactions_objects.h"
#include "platform/unhandled_error.h"

#include <string>

namespace rododez::bridge {
namespace {

constexpr auto kConnectionLost = schema::StatusType::noTokenDataAvailable;  // 47
constexpr auto kTimedOut = schema::StatusType::userConfirmationTimeout;     // 4

// Only three statuses have a result of their own; the rest, including a status the engine adds
// later, end as failure.
TransactionResult resultOf(schema::StatusType status) {
  if (status == schema::StatusType::ok) return TransactionResult::success;
  if (status == kTimedOut) return TransactionResult::timeOut;
  if (status == kConnectionLost) return TransactionResult::connectionLost;
  return TransactionResult::failure;
}

}  // namespace

// typeid on the reference gives the event's dynamic type, so the match is exact and a class
// derived from one of these would not count.
bool TmsEventListener::isSubscribed(const events::EventT& event) const {
  const auto& type = typeid(event);
  return type == typeid(events::TriggerBannerEventT) ||
         type == typeid(events::DisplayConfirmationRequestEventT) ||
         type == typeid(events::TransactionEndEventT) ||
         type == typeid(events::DisplayMessageEventT);
}

void TmsEventListener::onEventReceived(const std::shared_ptr<const events::EventT>& event) {
  if (const auto* banner = dynamic_cast<const events::TriggerBannerEventT*>(event.get())) {
    switch (banner->bannerType) {
      case schema::BannerType::kTransaction: triggers_.add(TmsBannerType::transaction()); return;
      case schema::BannerType::kDisplayMessage:
        triggers_.add(TmsBannerType::displayMessage());
        return;
      default:
        // Reported, never thrown: the other listeners and the waiting requests still get it.
        platform::reportUnhandledError("Unsupported BannerType: " +
                                       std::to_string(static_cast<int>(banner->bannerType)));
        return;
    }
  }
  if (const auto* request =
          dynamic_cast<const events::DisplayConfirmationRequestEventT*>(event.get())) {
    // The presence test comes first because the text is optional and may only be dereferenced when
    // set.
    if (!request->text || request->text->empty()) return;
    tms_.add(TransactionModel{QString::fromStdString(*request->text), request->timeout});
    return;
  }
  if (const auto* end = dynamic_cast<const events::TransactionEndEventT*>(event.get())) {
    results_.add(resultOf(end->status));
    return;
  }
  if (const auto* message = dynamic_cast<const events::DisplayMessageEventT*>(event.get())) {
    if (!message->text || message->text->empty()) return;
    messages_.add(DisplayMessageModel{QString::fromStdString(*message->text)});
  }
}

}  // namespace rododez::bridge
