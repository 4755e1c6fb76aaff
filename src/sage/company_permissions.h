#pragma once

#include "shared/company_options.h"
#include "shared/status.h"

#include <string>

namespace Sage {

class StoreSession;

// What a company allows to be corrected beyond the program's own options,
// kept in the company itself (a row of its setup table) so that it travels
// with the company and every change of it is in the company's journal. Set by
// `tallyrow-company allow`; read by LoadCompanyOptions into AllowUpdate.
//
// Only QUANTITY is granted this way: the save moves a goods-out quantity
// between the product's periods as it moves a price. TYPE and QTY_USED stay
// locked; the period figures do not follow a change of type.
inline constexpr const char* kAllowQuantityName = "ALLOW_QUANTITY";

// The grants of the company at dataPath, read without a login and without
// writing anything. A store that cannot be read grants nothing.
MKesLib::CompanyGrants ReadCompanyGrants(const std::string& dataPath);

// Grants or withdraws the correction of QUANTITY, through a login to the
// company, journalled under its user with the old and the new value. The
// refusal when the store refuses; a store that fails throws StoreError.
MKesLib::Status SetQuantityGrant(StoreSession& session, bool allowed);

} // namespace Sage
