#pragma once

#include "shared/file_handle.h"
#include "shared/status.h"

#include <memory>
#include <string>

namespace Sage {

// True when the folder holds either file that makes a folder a company.
bool HoldsCompany(const std::string& folder);

// The one way a company comes into being: it is built in a hidden folder
// beside its target and moved into place only when it is complete, so a
// create or import that fails (a full disk, a bad value) or is killed half-way
// leaves nothing in the target that looks like a company. The company's
// setup.dta, which is what marks a folder as a company, goes in last.
class StagedCompanyFolder {
public:
    // Makes the staging folder beside `target` (and target's parent when
    // missing). Refuses a target that already holds a company unless
    // `replace`; a replaced company stays as it was until Place. A target
    // that is a symbolic link stands for the folder it leads to. Staging
    // folders of this user that a killed create, import or copy left beside
    // it (no running process holds their lock) are removed, never through a
    // link.
    static MKesLib::Result<std::unique_ptr<StagedCompanyFolder>> Begin(const std::string& target,
                                                                       bool replace);
    // Removes the staging folder and everything in it unless it was placed.
    ~StagedCompanyFolder();
    StagedCompanyFolder(const StagedCompanyFolder&) = delete;
    StagedCompanyFolder& operator=(const StagedCompanyFolder&) = delete;

    // Where to build: the store and setup.dta go here.
    const std::string& Folder() const { return m_folder; }
    const std::string& Target() const { return m_target; }

    // Moves the finished company into the target: the whole folder when the
    // target is missing or empty, else its files, the store first and
    // setup.dta last. A replaced company's files (and its store's journal and
    // write-ahead log, which must never meet the new store) go first.
    MKesLib::Status Place();

private:
    StagedCompanyFolder(std::string target, std::string folder, bool replace,
                        MKesLib::FileHandle lock);

    std::string m_target;
    std::string m_folder;
    bool m_replace = false;
    bool m_placed = false;
    // Held open and locked while the company is built, so the next create or
    // import beside it knows the folder is in use and not left over.
    MKesLib::FileHandle m_lock;
};

} // namespace Sage
