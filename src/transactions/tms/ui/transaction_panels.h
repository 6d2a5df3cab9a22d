#pragma once

// Every panel of transaction confirmation.
#include "transactions/tms/ui/countdown_line.h"
#include "transactions/tms/ui/display_message_panel.h"
#include "transactions/tms/ui/long_text_view.h"
#include "transactions/tms/ui/transaction_body.h"
#include "transactions/tms/ui/transaction_details_panel.h"
#include "transactions/tms/ui/transaction_status_page.h"
#include "transactions/tms/ui/transaction_token_panel.h"
