// Version numbers in documents from the network: plain JSON integers from 0
// to 2^31-1 and nothing else. Numeric texts ("7"), fractions (2.5), exponents
// (1e300, 2e0), signs and booleans read as absent, unlike Json::Int, which
// would clamp "1e300" to the top of the range and pin it there for good.
#pragma once

#include <optional>

#include "platform/json/json.h"

namespace tarvix::platform {

std::optional<int> ReadVersion(const Json& value);

}  // namespace tarvix::platform
