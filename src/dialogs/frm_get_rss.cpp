/*
 * The news window reads the feed from the location in the settings, either over http(s) or from a
 * file, reading no more than 1 MiB. Every path ends in Finish, which parses the feed, lists its
 * items, sets the status text, records the outcome in the settings and the app state, and calls
 * Finished. m_running keeps a second check from starting while one is under way. m_reply marks the
 * one reply that may still finish a check, so done() can end a pending check without the reply
 * finishing it again.
 */
#include "dialogs/frm_get_rss.h"

#include "dialogs/document_folder.h"
#include "ui/look.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace Dialogs {
namespace {

// The 1 MiB cap applies both to what a download may receive and to what is read from a file or a
// reply.
constexpr qint64 kMostFeedBytes = qint64{1024} * 1024;

} // namespace

FrmGetRss::FrmGetRss(MKesLib::AppState& state, MKesLib::ProgramSettings& settings,
                     QString runningVersion, Finished finished, QWidget* parent)
    : QDialog(parent), m_state(state), m_settings(settings),
      m_runningVersion(std::move(runningVersion)), m_finished(std::move(finished)) {
    setObjectName(QStringLiteral("frmGetRss"));
    setWindowTitle(QStringLiteral("Tallyrow - News"));
    setFont(Ui::DesignFont());
    resize(Ui::ToPixels(7200), Ui::ToPixels(4200));
    auto* layout = new QVBoxLayout(this);
    lblStatus = new QLabel(QStringLiteral("Checking the news feed..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lstNews = new QListWidget(this);
    lstNews->setObjectName(QStringLiteral("lstNews"));
    chkAbout = new QCheckBox(QStringLiteral("Show the About box when this window closes"), this);
    chkAbout->setObjectName(QStringLiteral("chkAbout"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    layout->addWidget(lblStatus);
    layout->addWidget(lstNews, 1);
    layout->addWidget(chkAbout);
    layout->addWidget(cmdClose, 0, Qt::AlignRight);
    // The box starts from the app state and writes every change back to it.
    chkAbout->setChecked(m_state.OpenAboutAfterNews);
    connect(chkAbout, &QCheckBox::toggled, this,
            [this](bool on) { m_state.OpenAboutAfterNews = on; });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

FrmGetRss::~FrmGetRss() = default;

QString FrmGetRss::DefaultLocation() {
    return DocumentFolder() + QStringLiteral("/News.xml");
}

void FrmGetRss::StartCheck() {
    // A call made while a check is running is ignored and gets no Finished of its own.
    if (m_running)
        return;
    m_running = true;
    lblStatus->setText(QStringLiteral("Checking the news feed..."));
    lstNews->clear();
    // Falls back to News.xml in the document folder when the setting is absent.
    const QString location =
        QString::fromStdString(
            m_settings.ReadSetting(kLocationSetting, DefaultLocation().toStdString()))
            .trimmed();
    const QUrl url(location);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared case-insensitively. Any other scheme, or none, is treated as a local
    // path.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        // 15 seconds without data ends the transfer. Redirects may not go to a less safe scheme,
        // and at most 3 are followed.
        request.setTransferTimeout(15000);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(3);
        QNetworkReply* reply = m_network->get(request);
        m_reply = reply;
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            // Aborting makes the reply finish with an error, so an oversized feed is reported as
            // unreadable.
            if (received > kMostFeedBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            // deleteLater, because the reply must not be deleted inside its own signal.
            reply->deleteLater();
            if (reply != m_reply)
                return; // a check that already ended when the window closed
            m_reply = nullptr;
            if (reply->error() != QNetworkReply::NoError)
                Finish({}, QStringLiteral("The news feed could not be read: %1")
                               .arg(reply->errorString()));
            else
                Finish(reply->read(kMostFeedBytes), {});
        });
        return;
    }
    // file: URLs become local paths, and a plain path is used as written.
    QFile file(scheme == QLatin1String("file") ? url.toLocalFile() : location);
    if (location.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Finish({}, QStringLiteral("The news feed could not be read from %1.").arg(location));
        return;
    }
    Finish(file.read(kMostFeedBytes), {});
}

void FrmGetRss::done(int result) {
    if (m_running) {
        // m_reply is cleared before the abort, so the finished handler that the abort triggers
        // sees a different reply and returns, and Finish runs only once.
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        Finish({}, QStringLiteral("The check was stopped when the news window closed."));
        if (reply)
            reply->abort();
    }
    QDialog::done(result);
}

void FrmGetRss::Finish(const QByteArray& content, const QString& problem) {
    // The content is parsed only when there is no problem.
    m_feed = problem.isEmpty() ? ParseNewsFeed(content, QStringLiteral("Tallyrow")) : NewsFeed{};
    if (!problem.isEmpty())
        m_feed.Problem = problem;
    for (const auto& item : m_feed.Items) {
        // Each item shows as "Title (PublishedOn)", or just its title when it has no date.
        auto* row = new QListWidgetItem(item.PublishedOn.isEmpty()
                                            ? item.Title
                                            : item.Title + QStringLiteral(" (") + item.PublishedOn +
                                                  QLatin1Char(')'),
                                        lstNews);
        // The tooltip holds the first 500 characters of the description.
        row->setToolTip(item.Description.left(500));
    }
    const bool newer = m_feed.Readable && !m_feed.NewestVersion.isEmpty() &&
                       CompareVersions(m_feed.NewestVersion, m_runningVersion) > 0;
    if (!m_feed.Readable)
        lblStatus->setText(m_feed.Problem);
    else if (newer)
        lblStatus->setText(QStringLiteral("Tallyrow %1 is available; you have %2.")
                               .arg(m_feed.NewestVersion, m_runningVersion));
    else
        lblStatus->setText(
            QStringLiteral("You have the newest version of Tallyrow (%1).").arg(m_runningVersion));
    // A failed check leaves the last check time and the announced version as they were. A readable
    // feed clears the announced version when it is not newer.
    if (m_feed.Readable) {
        m_settings.WriteSetting(
            kLastCheckSetting, QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString());
        m_settings.WriteSetting(kNewVersionSetting,
                                newer ? m_feed.NewestVersion.toStdString() : std::string());
        m_state.NewVersion = newer ? m_feed.NewestVersion.toStdString() : std::string();
    }
    // Cleared before Finished is called, so CheckRunning reads false inside the callback.
    m_running = false;
    if (m_finished)
        m_finished(newer);
}

} // namespace Dialogs
