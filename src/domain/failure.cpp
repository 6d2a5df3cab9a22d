#include "domain/failure.h"

namespace rododez::domain {

// Out of line so the base's type information lives in this library only.
Failure::~Failure() = default;

}  // namespace rododez::domain
