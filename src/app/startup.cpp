#include "app/startup.h"

#include "app/frm_main.h"
#include "app/guarded_application.h"
#include "app/keychain_store.h"
#include "app/qt_settings.h"
#include "app/running_company.h"
#include "dialogs/frm_get_rss.h"
#include "dialogs/frm_global.h"
#include "dialogs/frm_help.h"
#include "dialogs/frm_path.h"
#include "dialogs/news_feed.h"
#include "sage/company_permissions.h"
#include "sage/embedded_stock_data.h"
#include "shared/company_options.h"
#include "shared/setup_file.h"
#include "ui/dialog_seam.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace App {
namespace {

constexpr const char* kDataPathSetting = "GlobalSettings/DataPath";

struct Options {
    QString DataPath;
    QString Screenshot;
};

// Writes an answer on stdout; false, with the reason on stderr, when it could
// not be written whole (a closed pipe, a full disk): a caller reading it must
// not take what arrived for all of it.
bool WriteOut(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) ==
            static_cast<std::size_t>(bytes.size()) &&
        std::fflush(stdout) == 0)
        return true;
    // Nothing is left to tell but stderr; the exit status says the rest.
    // NOLINTNEXTLINE(cert-err33-c)
    std::fprintf(stderr, "tallyrow: could not write to the standard output\n");
    return false;
}

// Parses the command line; answers false with the exit code when the program
// must stop at once (help, version, a bad option).
bool ParseCommandLine(QCoreApplication& app, Options& options, int& exitCode) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows and corrects the stock history of one company."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dataPath(QStringLiteral("data-path"),
                                      QStringLiteral("Open the company in folder <dir>."),
                                      QStringLiteral("dir"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral(
            "Start up without a user (every dialog and message answered with Cancel or "
            "OK and named on stderr), save the loaded main window as PNG <file> and exit."),
        QStringLiteral("file"));
    parser.addOption(dataPath);
    parser.addOption(screenshot);
    if (!parser.parse(app.arguments())) {
        // A usage error goes to stderr or nowhere; the exit status carries it either way.
        // NOLINTNEXTLINE(cert-err33-c)
        std::fprintf(stderr, "tallyrow: %s\n", qPrintable(parser.errorText()));
        exitCode = 2;
        return false;
    }
    if (parser.isSet(help)) {
        exitCode = WriteOut(parser.helpText()) ? 0 : 1;
        return false;
    }
    if (parser.isSet(version)) {
        exitCode = WriteOut(app.applicationName() + QLatin1Char(' ') + app.applicationVersion() +
                            QLatin1Char('\n'))
                       ? 0
                       : 1;
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        // NOLINTNEXTLINE(cert-err33-c): as above, stderr or nowhere
        std::fprintf(stderr, "tallyrow: unexpected argument %s (see --help)\n",
                     qPrintable(parser.positionalArguments().first()));
        exitCode = 2;
        return false;
    }
    options.DataPath = parser.value(dataPath);
    options.Screenshot = parser.value(screenshot);
    return true;
}

bool SaveScreenshot(QWidget& window, const QString& file) {
    const QString absolute = QFileInfo(file).absoluteFilePath();
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    if (!window.grab().save(absolute, "PNG")) {
        // NOLINTNEXTLINE(cert-err33-c): stderr or nowhere; false says it failed
        std::fprintf(stderr, "tallyrow: cannot save the screenshot to %s\n", qPrintable(absolute));
        return false;
    }
    // The caller learns the picture's place from this line alone.
    return WriteOut(absolute + QLatin1Char('\n'));
}

// The version check runs at most once a week and never when the user has
// switched it off; an update found by an earlier check is shown at once.
void PrepareVersionCheck(MKesLib::AppState& state, MKesLib::ProgramSettings& settings,
                         bool unattended) {
    const bool noInternet = settings.SwitchOn(Dialogs::FrmGlobal::kNoInternetKey);
    const QDateTime lastCheck = QDateTime::fromString(
        QString::fromStdString(settings.ReadSetting(Dialogs::FrmGetRss::kLastCheckSetting, "")),
        Qt::ISODate);
    state.RssCheckDue =
        !unattended && !noInternet &&
        (!lastCheck.isValid() || lastCheck.daysTo(QDateTime::currentDateTimeUtc()) >= 7);
    const QString known =
        QString::fromStdString(settings.ReadSetting(Dialogs::FrmGetRss::kNewVersionSetting, ""));
    state.NewVersion =
        !known.isEmpty() && Dialogs::CompareVersions(known, QApplication::applicationVersion()) > 0
            ? known.toStdString()
            : std::string();
    state.OpenAboutDefault = settings.ReadSetting("NewsOpenAbout", "1") != "0";
}

void NameProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("Tallyrow"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                .arg(TALLYROW_VERSION_MAJOR)
                                                .arg(TALLYROW_VERSION_MINOR)
                                                .arg(TALLYROW_VERSION_PATCH));
}

// True when the command line asks for help or the version, which are
// answered in text before the window system is reached: a terminal without
// a display (a server, a build machine) must still get them.
bool AsksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            return false;
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (argument == option)
                return true;
    }
    return false;
}

} // namespace

int RunTallyrow(int argc, char** argv) {
    if (AsksForTextOnly(argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        NameProgram();
        Options options;
        int exitCode = 0;
        if (!ParseCommandLine(textOnly, options, exitCode))
            return exitCode;
        // "--data-path --help" names a folder: the program starts as usual.
    }
    GuardedApplication app(argc, argv);
    NameProgram();
    // Ties the windows to the installed menu entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.tallyrow.Tallyrow"));
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion")))
        QApplication::setStyle(QStringLiteral("Fusion"));

    Options options;
    int exitCode = 0;
    if (!ParseCommandLine(app, options, exitCode))
        return exitCode;
    const bool unattended = !options.Screenshot.isEmpty();

    QtSettings store(QtSettings::DefaultFileName());
    QtSettings machine(QtSettings::MachineFileName(), QtSettings::Scope::Machine);
    KeychainStore keychain;
    MKesLib::MemoryCredentialStore noCredentials(false);
    // A run without a user asks no credential store: a locked keyring would
    // wait for a password nobody is there to type.
    MKesLib::CredentialStore& credentials =
        unattended ? static_cast<MKesLib::CredentialStore&>(noCredentials) : keychain;
    MKesLib::ProgramSettings settings(store, credentials, machine);

    MKesLib::AppState state;
    state.DataPath = options.DataPath.isEmpty()
                         ? settings.ReadSetting(kDataPathSetting, "")
                         : QDir(options.DataPath).absolutePath().toStdString();
    state.SageVersion = MKesLib::GetCompanyVersion(state.DataPath);
    state.StartupCaption = "Tallyrow";
    state.CacheTag = "Prod";
    PrepareVersionCheck(state, settings, unattended);
    const QString point = QLocale::system().decimalPoint();
    state.DecimalSeparator =
        point.size() == 1 && point[0].unicode() < 128 ? point[0].toLatin1() : '.';

    Ui::InteractiveSeam interactive;
    Ui::UnattendedSeam unattendedSeam;
    Ui::DialogSeam& seam = unattended ? static_cast<Ui::DialogSeam&>(unattendedSeam) : interactive;
    app.ShowFailuresThrough(seam);

    // The licence is agreed to once, before anything else; a run without a
    // user has nobody to agree, and leaves the question for the user's run.
    if (!unattended && !Dialogs::AgreeToLicenceOnFirstUse(settings, seam))
        return 0;
    // It still reads both documents, so that one the installation lacks is
    // named on stderr as the user would be told of it.
    if (unattended) {
        Dialogs::FrmHelp documents(seam, nullptr, Dialogs::HelpDocument::Eula);
        documents.ShowDocument(Dialogs::HelpDocument::Help);
    }

    // Without a folder named, the running accounting program may say which
    // company, when the global switch asks for that.
    if (options.DataPath.isEmpty() && TakeRunningCompany(state, settings, seam))
        state.SageVersion = MKesLib::GetCompanyVersion(state.DataPath);

    // The first run knows no company yet: ask for one before the main window.
    if (state.DataPath.empty()) {
        Dialogs::FrmPath choose(state, settings, seam);
        if (seam.Exec(choose) != QDialog::Accepted)
            return 0;
    }

    // The company's own permissions. Where none are set up yet nothing may be
    // changed: the program opens for viewing, and the user sets them up
    // through the menu's Options.
    MKesLib::LoadCompanyOptions(state, settings.Store(), &Sage::ReadCompanyGrants);

    FrmMain window(state, settings, seam,
                   [] { return std::make_unique<Sage::EmbeddedStockData>(); });
    window.Load();
    if (unattended) {
        QApplication::processEvents();
        const bool saved = SaveScreenshot(window, options.Screenshot);
        window.close();
        return saved ? 0 : 1;
    }
    return app.exec();
}

} // namespace App
