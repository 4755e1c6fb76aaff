#pragma once

#include "dialogs/news_feed.h"
#include "shared/app_state.h"
#include "shared/settings.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

namespace Dialogs {

// The news window: reads the program's news feed from the location kept in
// the settings (a file or an http(s) address), lists its items, and tells the
// main window whether a newer version of the program is announced. The feed
// is only read as text; nothing from it is downloaded to run.
class FrmGetRss : public QDialog {
    Q_OBJECT
public:
    using Finished = std::function<void(bool updateAvailable)>;

    FrmGetRss(MKesLib::AppState& state, MKesLib::ProgramSettings& settings, QString runningVersion,
              Finished finished, QWidget* parent = nullptr);
    ~FrmGetRss() override;

    // Starts a check; Finished is called once when it ends, however it ends.
    void StartCheck();
    bool CheckRunning() const { return m_running; }
    const NewsFeed& Feed() const { return m_feed; }

    // Where the feed is read from, and the settings the check leaves behind.
    static constexpr const char* kLocationSetting = "NewsFeed";
    static constexpr const char* kLastCheckSetting = "NewsLastCheck";
    static constexpr const char* kNewVersionSetting = "NewsNewVersion";
    static QString DefaultLocation();

    QLabel* lblStatus = nullptr;
    QListWidget* lstNews = nullptr;
    QCheckBox* chkAbout = nullptr;
    QPushButton* cmdClose = nullptr;

    // Closing the window while the feed has not answered ends the check as
    // failed, so the red bulb does not stay lit for a check nobody waits for.
    void done(int result) override;

private:
    void Finish(const QByteArray& content, const QString& problem);

    MKesLib::AppState& m_state;
    MKesLib::ProgramSettings& m_settings;
    QString m_runningVersion;
    Finished m_finished;
    NewsFeed m_feed;
    bool m_running = false;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

} // namespace Dialogs
