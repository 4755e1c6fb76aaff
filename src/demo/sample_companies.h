#pragma once

#include "demo/company_builder.h"
#include "shared/status.h"

#include <optional>
#include <string>

namespace Sage {

// The two made-up companies that stand where the accounting package keeps its
// demonstration and practice data, so that a new user has a company to open
// before reaching their own.
enum class SampleCompany { Demo, Practice };

CompanyOptions SampleCompanyOptions(SampleCompany which);
// Its folder under the package's root folder (Demodata/Accdata, Practice/Accdata).
std::string SampleCompanyFolder(SampleCompany which, const std::string& sageRoot);
// Which sample company's folder `folder` is, compared as the data paths are;
// nothing when it is neither.
std::optional<SampleCompany> SampleCompanyAt(const std::string& folder,
                                             const std::string& sageRoot);
const char* SampleCompanyTitle(SampleCompany which); // "demo", "practice"

// Names the demo company as the last one opened in the package's settings
// file, so that the company dialog's "Last" button finds one; a file that is
// already there is left as it is. Fails, saying why, when it cannot be written.
MKesLib::Status RememberDemoAsLast(const std::string& sageRoot, const std::string& folder);

// Makes the sample company in its folder, as `tallyrow-company create --demo`
// (or --practice) does: all or nothing, refused where a company already is.
// A settings file that cannot be written does not undo the company: the
// note answered then says why (it is empty otherwise).
MKesLib::Result<std::string> CreateSampleCompany(SampleCompany which, const std::string& sageRoot);

} // namespace Sage
