/*
 * Reads an RSS feed with a streaming XML reader, collecting the title, link, description and
 * pubDate of each item, in feed order. Along the way it keeps the highest version any item title
 * announces for the given program name, compared with CompareVersions. Reading stops once more
 * than 500 items are held, so at most 501 are kept.
 */
#include "dialogs/news_feed.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace Dialogs {
namespace {

// The version a title announces for this program: the first dotted number
// after the program's name.
QString AnnouncedVersion(const QString& title, const QString& programName) {
    // The program name is matched in any letter case.
    const qsizetype at = title.indexOf(programName, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    // A version is two to four dotted numbers of up to six digits each. The search begins just
    // after the name, so with the name "App", "App 2.10 out" gives 2.10.
    static const QRegularExpression version(QStringLiteral("(\\d{1,6}(?:\\.\\d{1,6}){1,3})"));
    const auto match = version.match(title, at + programName.size());
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

// Parts are compared as numbers: "1.10" against "1.9" gives 10 > 9, so 1. "1.2" against "1.2.0"
// pads the missing part with 0 and gives 0. A part that is not a number also counts as 0.
int CompareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const auto parts = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < parts; ++i) {
        const long long x = i < left.size() ? left[i].toLongLong() : 0;
        const long long y = i < right.size() ? right[i].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

NewsFeed ParseNewsFeed(const QByteArray& xml, const QString& programName) {
    NewsFeed feed;
    QXmlStreamReader reader(xml);
    bool sawRss = false;
    NewsItem item;
    bool inItem = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("rss"))
                sawRss = true;
            else if (name == QLatin1String("item")) {
                inItem = true;
                item = NewsItem();
            } else if (inItem &&
                       (name == QLatin1String("title") || name == QLatin1String("link") ||
                        name == QLatin1String("description") || name == QLatin1String("pubDate"))) {
                // Markup nested inside these elements is dropped and only their text is kept.
                const QString text =
                    reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (name == QLatin1String("title"))
                    item.Title = text;
                else if (name == QLatin1String("link"))
                    item.Link = text;
                else if (name == QLatin1String("description"))
                    item.Description = text;
                else
                    item.PublishedOn = text;
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && inItem) {
            inItem = false;
            const QString version = AnnouncedVersion(item.Title, programName);
            if (!version.isEmpty() &&
                (feed.NewestVersion.isEmpty() || CompareVersions(version, feed.NewestVersion) > 0))
                feed.NewestVersion = version;
            feed.Items.push_back(item);
            if (feed.Items.size() > 500)
                break;
        }
    }
    // A reading error fails the feed only when no item was read before it. Items read up to the
    // error are kept, and the feed is still readable when an rss element was seen.
    if (reader.hasError() && feed.Items.empty()) {
        feed.Problem =
            QStringLiteral("The news feed could not be read: %1").arg(reader.errorString());
        return feed;
    }
    if (!sawRss) {
        feed.Problem = QStringLiteral("The news feed is not an RSS feed.");
        return feed;
    }
    feed.Readable = true;
    return feed;
}

} // namespace Dialogs
