#include "idp/authentication_domain/failure.h"

namespace rododez::idp {

// Out of line so the failure class's type information lives in this library only.
EventFailure::~EventFailure() = default;

}  // namespace rododez::idp
