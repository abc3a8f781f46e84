/*
 * Turns a display name into its category code by searching kCategoryTable.
 */
#include "collect/category_table.h"

#include "util/text.h"

namespace corvane::collect {

std::string CategoryCode(std::string_view displayName) {
    return util::TextBetween(kCategoryTable, displayName, "\r\n");
}

}  // namespace corvane::collect
