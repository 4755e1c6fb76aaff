/*
 * Installs the last-resort failure handling under the name tallyrow, then runs the program and
 * returns its exit status.
 */
#include "app/startup.h"
#include "shared/last_resort.h"

int main(int argc, char** argv) {
    MKesLib::InstallLastResort("tallyrow");
    return App::RunTallyrow(argc, argv);
}
