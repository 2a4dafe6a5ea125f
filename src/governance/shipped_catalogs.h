#pragma once
// The catalogs compiled into the program (catalogs/*.json, embedded at build time), as their exact
// UTF-8 JSON texts.

#include <string_view>

namespace varnel::shipped_catalogs {

std::string_view control_catalog();            // "varnel.control_catalog.v1"
std::string_view drift_recipe_catalog();       // "varnel.drift_recipe_catalog.v1"
std::string_view evaluation_policy_catalog();  // "varnel.evaluation_policy_catalog.v1"

}  // namespace varnel::shipped_catalogs
