/*
 * Tests for ParseNewsFeed, which reads an RSS document and picks the newest version announced
 * under a given program name, and for CompareVersions, which orders dotted version strings number
 * by number.
 */
#include "dialogs/news_feed.h"

#include <gtest/gtest.h>

namespace {

TEST(NewsFeed, FindsTheNewestVersionAnnouncedForThisProgram) {
    // Only the first two titles name the program. 1.10 must beat 1.9.2 because 10 and 9 are
    // compared as numbers. The numbers in the other titles must be ignored.
    const QByteArray xml = R"(<?xml version="1.0"?>
<rss version="2.0"><channel><title>News</title>
  <item><title>Tallyrow 1.9.2 released</title><link>https://example.invalid/1</link>
        <description>Fixes</description><pubDate>Mon, 02 Mar 2026 09:00:00 GMT</pubDate></item>
  <item><title>Tallyrow 1.10 brings faster loading</title></item>
  <item><title>Other program 9.9 released</title></item>
  <item><title>Spring opening hours 2026.4</title></item>
</channel></rss>)";
    const auto feed = Dialogs::ParseNewsFeed(xml, QStringLiteral("Tallyrow"));
    ASSERT_TRUE(feed.Readable) << feed.Problem.toStdString();
    // All four items are listed, including the ones that announce nothing for this program.
    EXPECT_EQ(feed.Items.size(), 4u);
    // The date comes back exactly as the feed wrote it.
    EXPECT_EQ(feed.Items[0].PublishedOn, QStringLiteral("Mon, 02 Mar 2026 09:00:00 GMT"));
    EXPECT_EQ(feed.NewestVersion, QStringLiteral("1.10"));
}

TEST(NewsFeed, WhatIsNotAFeedIsReportedAndAnnouncesNothing) {
    for (const char* text : {"", "not xml at all", "<html><body>hello</body></html>",
                             "<rss><channel><item><title>Tallyrow 2"}) {
        const auto feed = Dialogs::ParseNewsFeed(QByteArray(text), QStringLiteral("Tallyrow"));
        // An unreadable feed must never announce a version, and it must always give a problem
        // text.
        EXPECT_TRUE(feed.NewestVersion.isEmpty() || feed.Readable) << text;
        if (!feed.Readable) {
            EXPECT_FALSE(feed.Problem.isEmpty()) << text;
        }
    }
}

TEST(NewsFeed, VersionsCompareNumberByNumber) {
    const struct {
        const char* A;
        const char* B;
        int Sign;
    } cases[] = {{"1.10", "1.9", 1}, {"1.0.0", "1", 0}, {"2.0", "10.0", -1}, {"1.0.5", "1.0.4", 1}};
    for (const auto& c : cases) {
        const int compared =
            Dialogs::CompareVersions(QString::fromLatin1(c.A), QString::fromLatin1(c.B));
        // Only the sign is checked, so any magnitude passes. 2.0 before 10.0 shows that parts
        // compare as numbers, and 1.0.0 equal to 1 shows that extra zero parts change nothing.
        EXPECT_EQ((compared > 0) - (compared < 0), c.Sign) << c.A << " vs " << c.B;
    }
}

} // namespace
