#pragma once
// The activation bundle's fixture, which its reading and its self-hash tests both edit.

#include <string_view>

namespace varnel::schemas::test {

inline constexpr std::string_view kBundle = "ActivationBundleV1";

}  // namespace varnel::schemas::test
