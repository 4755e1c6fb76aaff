/*
 * Describes the two sample companies, works out their folders under the package root and creates
 * them. CreateSampleCompany builds a company from SampleCompanyOptions in SampleCompanyFolder. For
 * the demo it then calls RememberDemoAsLast, so that the settings file names the demo folder.
 * SampleCompanyAt does the reverse lookup, matching a folder against both sample folders by
 * normalised path.
 */
#include "demo/sample_companies.h"

#include "shared/files.h"
#include "shared/paths.h"

namespace Sage {

CompanyOptions SampleCompanyOptions(SampleCompany which) {
    CompanyOptions options;
    if (which == SampleCompany::Demo) {
        options.Name = "Tallyrow Demo Trading Ltd";
    } else {
        options.Name = "Practice Company Ltd";
        // The demo keeps CompanyOptions' defaults apart from its name.
        options.Products = 25;
        options.Seed = 2;
    }
    return options;
}

std::string SampleCompanyFolder(SampleCompany which, const std::string& sageRoot) {
    return which == SampleCompany::Demo ? MKesLib::DemoDataPath(sageRoot)
                                        : MKesLib::PracticeDataPath(sageRoot);
}

std::optional<SampleCompany> SampleCompanyAt(const std::string& folder,
                                             const std::string& sageRoot) {
    const std::string given = MKesLib::NormalisedDataPath(folder);
    // An empty normalised path matches neither company, even when a sample folder also normalises
    // to empty.
    for (const SampleCompany which : {SampleCompany::Demo, SampleCompany::Practice})
        if (!given.empty() &&
            given == MKesLib::NormalisedDataPath(SampleCompanyFolder(which, sageRoot)))
            return which;
    return std::nullopt;
}

const char* SampleCompanyTitle(SampleCompany which) {
    return which == SampleCompany::Demo ? "demo" : "practice";
}

MKesLib::Status RememberDemoAsLast(const std::string& sageRoot, const std::string& folder) {
    const std::string ini = MKesLib::SageIniPath(sageRoot);
    // An existing settings file counts as success and is not rewritten.
    if (MKesLib::FileExists(ini))
        return {};
    // The file holds one setting a line: a folder name with a line end in it
    // would become a second setting.
    if (folder.find_first_of("\r\n") != std::string::npos)
        return MKesLib::Status::Refused(
            "The folder name holds a line end, so it cannot be written into " + ini);
    return MKesLib::WriteTextFile(ini, "lastdatapath=" + folder + "\n");
}

MKesLib::Result<std::string> CreateSampleCompany(SampleCompany which, const std::string& sageRoot) {
    const std::string folder = SampleCompanyFolder(which, sageRoot);
    // A failed create is returned as the error.
    if (MKesLib::Status created = CreateCompany(folder, SampleCompanyOptions(which)); !created.Ok())
        return created;
    std::string note;
    // Only the demo is remembered, and a failed settings write becomes the note instead of a
    // failure.
    if (which == SampleCompany::Demo)
        note = RememberDemoAsLast(sageRoot, folder).Reason();
    return note;
}

} // namespace Sage
