/*
 * Works out the sort order a header click leads to. Sorting stays on once set, and the new tag
 * records the new direction for the clicked column.
 */
#include "catalogue/product_sort.h"

namespace Catalogue {

HeaderClick ClickHeader(const ProductSort& current, int column, const std::string& columnTag) {
    ProductSort next = current;
    if (column == current.Column) {
        // Example: the first click on column 0 finds Sorted false and so sorts ascending, not
        // descending.
        next.Descending = current.Sorted && !current.Descending;
    } else {
        next.Column = column;
        next.Descending = columnTag == "D";
    }
    next.Sorted = true;
    return {next, next.Descending ? "D" : "A"};
}

} // namespace Catalogue
