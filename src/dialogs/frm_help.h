#pragma once

#include "shared/settings.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QTextEdit;

namespace Ui {
class DialogSeam;
}

namespace Dialogs {

enum class HelpDocument { Help, Eula };

// Settings of the first-use licence agreement.
inline constexpr const char* kFirstRunSetting = "FirstRun";
inline constexpr const char* kEulaAgreeSetting = "EulaAgree";

// The printer a print goes to; null when there is none. The program prints to
// the default printer without asking; tests print to a PDF file.
using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;

// The document viewer: the help document or the licence, read from the
// program's folder, with the toggle between them and printing. On first use
// it also asks for agreement to the licence.
class FrmHelp : public QDialog {
    Q_OBJECT
public:
    // folder: where Help.rtf and Eula.rtf are; empty for the program's folder.
    FrmHelp(Ui::DialogSeam& seam, QWidget* parent = nullptr,
            HelpDocument document = HelpDocument::Help, const QString& folder = {});
    ~FrmHelp() override;

    // Where the documents are installed (see DocumentFolder).
    static QString ProgramFolder();
    static QString FileName(HelpDocument document);

    // Shows the document; false, after telling the user, when its file is
    // missing or unreadable (the viewer is then empty).
    bool ShowDocument(HelpDocument document);
    HelpDocument Shown() const { return m_shown; }

    // Turns the viewer into the first-use agreement: the licence with the
    // tick box, and "Close" on the exit button.
    void AskForAgreement();
    bool Agreed() const;

    void SetPrinterFactory(PrinterFactory makePrinter);
    static std::unique_ptr<QPrinter> DefaultPrinter();

    // The Print button: the whole document, or the selection if the user
    // says so.
    void Print();

    // Brings the licence's privacy section into view.
    void ShowPrivacyNotice();

    QTextEdit* rtbHelp = nullptr;
    QWidget* picButtons = nullptr;
    QPushButton* cmdEula = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdExit = nullptr;
    QCheckBox* chkAgree = nullptr;
    QLabel* lblAgree = nullptr;
    QLabel* lblTick = nullptr;
    QLabel* lblPnote = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ScrollCursorToTop();
    void OnToggle();

    Ui::DialogSeam& m_seam;
    QString m_folder;
    HelpDocument m_shown = HelpDocument::Help;
    bool m_askingAgreement = false;
    bool m_privacyPending = false;
    PrinterFactory m_makePrinter;
    QWidget* m_agreement = nullptr;
};

// The first-use licence agreement, before the main window: once the user has
// agreed it is never shown again. True when the program may go on; false when
// the viewer was closed without the box ticked, and the program must end.
bool AgreeToLicenceOnFirstUse(MKesLib::ProgramSettings& settings, Ui::DialogSeam& seam,
                              const QString& folder = {});

} // namespace Dialogs
