#pragma once

#include <QApplication>

namespace Ui {
class DialogSeam;
}

namespace App {

// The program's application object: an exception that reaches the event loop
// from any window's handler (std::bad_alloc included) ends the program with
// a stop message shown through the dialog seam and on standard error, and
// exit status MKesLib::kExitUnexpectedFailure, never an abort. Qt cannot
// carry an exception through its event loop, and after one nobody expected
// carrying on could write a wrong figure.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    ~GuardedApplication() override;

    // Where the stop message goes; none until set.
    void ShowFailuresThrough(Ui::DialogSeam& seam);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The stop message of an unexpected failure, shown through `seam`.
void ShowUnexpectedFailure(Ui::DialogSeam& seam, const std::string& what);

} // namespace App
