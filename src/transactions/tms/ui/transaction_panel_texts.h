#pragma once
// The texts and icons of the transaction panels, read from the current language.

#include "transactions/tms/ui/transaction_listener.h"

#include <functional>

namespace rododez::transactions {

// Fills the panels' contents of `params` in the current language, with their icons; the result
// pages go back through `navigateToDashboard`.
void readPanelTexts(TransactionListener::Params& params,
                    const std::function<void()>& navigateToDashboard);

}  // namespace rododez::transactions
