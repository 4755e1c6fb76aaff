#pragma once

#include <string>

namespace Catalogue {

// How the product list is ordered. Sorting is off until the first header
// click and then stays on for the rest of the run.
struct ProductSort {
    bool Sorted = false;
    int Column = 0; // 0 "Product", 1 "Description"
    bool Descending = false;
};

// What a click on a column header leads to: the new order, and the direction
// the clicked column remembers in its tag ("A" or "D").
struct HeaderClick {
    ProductSort Sort;
    std::string Tag;
};

// Repeated clicks on one header alternate ascending and descending, starting
// ascending; a click on the other header takes up the direction that column
// had when it was last used.
HeaderClick ClickHeader(const ProductSort& current, int column, const std::string& columnTag);

} // namespace Catalogue
