/*
 * Answers the program's modal dialogs and message boxes in two ways. InteractiveSeam shows each
 * one and returns what the person chose. UnattendedSeam shows nothing, writes a one-line note on
 * stderr and returns a fixed answer.
 */
#include "ui/dialog_seam.h"

#include <QDialog>
#include <cstdio>

namespace Ui {

int InteractiveSeam::Exec(QDialog& dialog) {
    return dialog.exec();
}

QMessageBox::StandardButton InteractiveSeam::Message(QWidget* parent, QMessageBox::Icon icon,
                                                     const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    // exec returns the pressed button as an int, which is turned back into the button type.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

int UnattendedSeam::Exec(QDialog& dialog) {
    // A note for whoever watches an unattended run; the answer stands without it.
    // NOLINTNEXTLINE(cert-err33-c)
    std::fprintf(stderr, "tallyrow: dialog \"%s\" (%s) answered with Cancel\n",
                 qPrintable(dialog.windowTitle()), qPrintable(dialog.objectName()));
    // Every dialog is rejected, whatever it asks.
    return QDialog::Rejected;
}

QMessageBox::StandardButton UnattendedSeam::Message(QWidget*, QMessageBox::Icon,
                                                    const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons) {
    // Cancel is picked when offered, else No, else Ok; for Yes|No the answer is No.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    const char* name = "OK";
    if (buttons & QMessageBox::Cancel) {
        answer = QMessageBox::Cancel;
        name = "Cancel";
    } else if (buttons & QMessageBox::No) {
        answer = QMessageBox::No;
        name = "No";
    }
    QString oneLine = text;
    // Windows line ends are replaced before lone newlines, so "a\r\nb" becomes "a / b" with no
    // stray carriage return, and the note stays on one line.
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" / "))
        .replace('\n', QLatin1String(" / "));
    // NOLINTNEXTLINE(cert-err33-c): a note only, as in Exec
    std::fprintf(stderr, "tallyrow: message \"%s\": %s answered with %s\n", qPrintable(title),
                 qPrintable(oneLine), name);
    return answer;
}

} // namespace Ui
