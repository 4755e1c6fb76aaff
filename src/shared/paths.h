#pragma once

#include <string>

namespace MKesLib {

// Per-user folders of the XDG base directory rules, so that a run with its own
// HOME or XDG variables touches nothing of the user's.
std::string XdgDataHome();
std::string XdgConfigHome();

inline constexpr const char* kSageRootEnvironment = "TALLYROW_SAGE_ROOT";
inline constexpr const char* kSageRootSetting = "SageRoot";

// The folder that stands for the accounting package's own installation: the
// environment variable first, then the setting, then a per-user default.
std::string SageRootFolder(const std::string& settingValue = {});
std::string DemoDataPath(const std::string& sageRoot);
std::string PracticeDataPath(const std::string& sageRoot);
std::string SageIniPath(const std::string& sageRoot);

// A data path in the one form used for comparing and keying: absolute,
// lexically normal, without a trailing separator. Case is kept: on this
// system's file names it matters.
std::string NormalisedDataPath(const std::string& dataPath);

// Whether two data paths name the same company folder. Both sides pass the
// same conversion: surrounding spaces removed; a Windows-style path (a drive
// letter or a "\\" share) compared without regard to case and separator
// style, as Windows does; any other path compared in its normalised form with
// case kept, as this system's file names are case-sensitive.
bool SameDataPath(const std::string& a, const std::string& b);

// The program's own folder for a company: distinct per data path, created
// when missing, ending in "/". Empty when it cannot be created.
std::string CompanyWorkFolder(const std::string& dataPath);

std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace MKesLib
