/*
 * Expands the parameter list into a table for tuning builds; other builds get an empty one.
 */
#include "search/modern/params.h"

namespace modern {

#ifdef TORVIK_TUNE
namespace {

// &name points at the live variable, so writing through it changes the search.
#define MODERN_LIST_PARAM(name, value, min, max) {#name, &name, value, min, max},
TunableParam params[] = {MODERN_SEARCH_PARAMS(MODERN_LIST_PARAM)};
#undef MODERN_LIST_PARAM

} // namespace

const TunableParam* tunable_params(int& count)
{
    count = int(sizeof params / sizeof params[0]);
    return params;
}
#else
const TunableParam* tunable_params(int& count)
{
    count = 0;
    return nullptr;
}
#endif

} // namespace modern
