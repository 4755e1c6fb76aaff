#include "command_line.h"

#include "shared/paths.h"

#include <iostream>

namespace CompanyTool {

// Prints where the demo or practice company lives, so scripts need not know
// the accounting package's root folder rules.
int PathCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (const MKesLib::Status parsed =
            line.Parse(arguments, {}, {"--demo", "--practice", "--help"});
        !parsed.Ok()) {
        std::cerr << "tallyrow-company path: " << parsed.Reason() << "\n";
        return kExitUsage;
    }
    if (line.Has("--help") || line.Has("--demo") == line.Has("--practice") ||
        !line.Positional().empty()) {
        (line.Has("--help") ? std::cout : std::cerr)
            << "Usage: tallyrow-company path --demo | --practice\n"
               "Prints the folder of the demo or practice company.\n";
        return line.Has("--help") ? kExitOk : kExitUsage;
    }
    const std::string root = MKesLib::SageRootFolder();
    std::cout << (line.Has("--demo") ? MKesLib::DemoDataPath(root)
                                     : MKesLib::PracticeDataPath(root))
              << "\n";
    return kExitOk;
}

} // namespace CompanyTool
