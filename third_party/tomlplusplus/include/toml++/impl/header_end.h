//# {{
#ifdef __INTELLISENSE__
#include "preprocessor.h"
#endif
//# }}
#ifdef _MSC_VER
#pragma pop_macro("min")
#pragma pop_macro("max")
#pragma inline_recursion(off)
#endif
// Balances TOML_PUSH_WARNINGS in header_start.h, so the two headers must be included in pairs.
TOML_POP_WARNINGS;
