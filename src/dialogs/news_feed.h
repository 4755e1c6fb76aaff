#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace Dialogs {

struct NewsItem {
    QString Title;
    QString Link;
    QString Description;
    QString PublishedOn;
};

// What a news feed (RSS 2.0) says: its items and the newest program version
// any of them announces ("Tallyrow 1.2.0 released" announces 1.2.0). Only
// text is read from the feed; nothing in it is ever run.
struct NewsFeed {
    bool Readable = false;
    QString Problem;
    std::vector<NewsItem> Items;
    QString NewestVersion;
};

NewsFeed ParseNewsFeed(const QByteArray& xml, const QString& programName);

// Compares dotted versions number by number ("1.10" is newer than "1.9");
// missing parts count as 0. Negative, zero or positive like strcmp.
int CompareVersions(const QString& a, const QString& b);

} // namespace Dialogs
