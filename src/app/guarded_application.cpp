/*
 * Catches every exception that escapes a window's handler and ends the program through
 * MKesLib::EndAfterUnexpectedFailure with the exception's text. ShowFailuresThrough registers the
 * display that shows that text as a stop message through the seam. The destructor clears that
 * display again.
 */
#include "app/guarded_application.h"

#include "shared/last_resort.h"
#include "ui/dialog_seam.h"

#include <QThread>

namespace App {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

GuardedApplication::~GuardedApplication() {
    MKesLib::SetLastResortDisplay({});
}

void GuardedApplication::ShowFailuresThrough(Ui::DialogSeam& seam) {
    // The seam is captured by reference, so it must live as long as this registration; the
    // destructor's empty display ends the registration.
    MKesLib::SetLastResortDisplay([&seam](const std::string& what) {
        // Windows belong to this thread: a failure elsewhere is only written.
        if (QThread::currentThread() == QApplication::instance()->thread())
            ShowUnexpectedFailure(seam, what);
    });
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        MKesLib::EndAfterUnexpectedFailure(MKesLib::CurrentExceptionText());
    }
}

void ShowUnexpectedFailure(Ui::DialogSeam& seam, const std::string& what) {
    seam.StopMessage(nullptr, QStringLiteral("Tallyrow Stopped"),
                     QStringLiteral("Tallyrow met a failure it did not expect and must stop:\n\n%1"
                                    "\n\nCorrections saved before this are kept.")
                         .arg(QString::fromStdString(what)));
}

} // namespace App
