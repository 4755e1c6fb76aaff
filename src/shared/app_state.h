#pragma once

#include "shared/detail_box.h"

#include <string>

namespace MKesLib {

// The program-wide state that every window reads and writes. One object of it
// is owned by the start-up routine and handed to the windows; nothing keeps a
// global copy.
struct AppState {
    std::string DataPath;
    std::string SageVersion;
    std::string UserCode;
    // The user that the running accounting program reports, when the company
    // was taken from it at start-up: the main window's load logs in under it
    // instead of the stored name.
    std::string RunningUserCode;
    // Something the start-up routine could not do that the user should
    // know of (the running program could not be looked for safely); the
    // main window adds it to the status text once its load is done.
    std::string StartupNote;
    bool LoginCancelled = false;
    std::string AltUserCode;
    bool Connected = false;
    bool Busy = false;
    bool MainLoaded = false;
    // The detail boxes that edit mode may open for this company.
    UpdatePermissions AllowUpdate;
    std::string StartupCaption;
    bool RssCheckDue = false;
    std::string NewVersion;
    bool CloseRequested = false;
    bool OpenAboutDefault = false;
    bool OpenAboutAfterNews = false;
    std::string CacheTag;
    // The user's decimal separator, taken from the system locale at start-up.
    // Texts shown to the user use it; texts sent to the company never do.
    char DecimalSeparator = '.';
};

} // namespace MKesLib
