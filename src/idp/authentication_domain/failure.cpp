#include "idp/authentication_domain/failure.h"

namespace rododez::idp {

// Out of line so the failure classes' type information lives in this library only.
Failure::~Failure() = default;
EventFailure::~EventFailure() = default;

}  // namespace rododez::idp
