#pragma once

namespace App {

// The program's start-up routine: reads the command line, prepares the
// program-wide state and the settings, shows the main window and runs it.
int RunTallyrow(int argc, char** argv);

} // namespace App
