/*
 * Tests the look helpers. Ui::SetBackground sets a background together with a text colour that
 * reads on it. The edit-state marks put a box's state into its accessible description and ahead of
 * its base tooltip.
 */
#include "ui/look.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Wherever a background is set, the text colour is set with it when the one
// there would not read on it: a dark theme's light text on pale yellow.
TEST(Look, ABackgroundComesWithATextColourThatReadsOnIt) {
    struct Case {
        const char* Name;
        QColor Text;
        QColor Background;
        QColor Expected;
    };
    // Light text on a pale background turns black, and black on a dark face turns white. Colours
    // that already read stay as they are, as magenta, red, blue and light grey on the dark face
    // show.
    const Case cases[] = {
        {"dark theme on pale yellow", QColor(238, 238, 238), Ui::kPaleYellow, Ui::kBlack},
        {"dark theme on white", QColor(255, 255, 255), Ui::kWhite, Ui::kBlack},
        {"light theme on pale yellow", QColor(0, 0, 0), Ui::kPaleYellow, Ui::kBlack},
        {"magenta stays on white", Ui::kMagenta, Ui::kWhite, Ui::kMagenta},
        {"red stays on pale yellow", Ui::kRed, Ui::kPaleYellow, Ui::kRed},
        {"blue stays on yellow", QColor(0, 0, 255), QColor(255, 255, 0), QColor(0, 0, 255)},
        {"dark text on a dark button face", QColor(0, 0, 0), QColor(50, 50, 50), Ui::kWhite},
        {"light text on a dark button face", QColor(220, 220, 220), QColor(50, 50, 50),
         QColor(220, 220, 220)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QLabel label;
        QLineEdit box;
        // A label and a line edit are both checked, and the Text and WindowText roles are set and
        // checked alike.
        for (QWidget* widget : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&box)}) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Text, c.Text);
            palette.setColor(QPalette::WindowText, c.Text);
            widget->setPalette(palette);
            Ui::SetBackground(widget, c.Background);
            EXPECT_EQ(Ui::Background(widget), c.Background);
            EXPECT_EQ(widget->palette().color(QPalette::Text), c.Expected);
            EXPECT_EQ(widget->palette().color(QPalette::WindowText), c.Expected);
        }
    }
}

TEST(Look, AMarkedBoxSaysItsStateBeforeItsOwnTooltip) {
    QLineEdit box;
    // Only a box passed to SayEditState gets marks. After it, magenta adds "changed", red from
    // SayNotSaved gives "not saved: " plus the reason, and black clears the description and
    // restores the base tooltip.
    Ui::SayEditState(&box);
    Ui::SetBaseToolTip(&box, QStringLiteral("3.80"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("3.80"));
    Ui::SetTextColour(&box, Ui::kMagenta);
    EXPECT_EQ(box.accessibleDescription(), QStringLiteral("changed"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("changed\n3.80"));
    Ui::SayNotSaved(&box, QStringLiteral("Last CP - refused"));
    EXPECT_EQ(Ui::TextColour(&box), Ui::kRed);
    EXPECT_EQ(box.accessibleDescription(), QStringLiteral("not saved: Last CP - refused"));
    Ui::SetTextColour(&box, Ui::kBlack);
    EXPECT_EQ(box.accessibleDescription(), QString());
    EXPECT_EQ(box.toolTip(), QStringLiteral("3.80"));
    // A widget not marked keeps its tooltip whatever its colour.
    QLabel label;
    label.setToolTip(QStringLiteral("/srv/Acme"));
    Ui::SetTextColour(&label, Ui::kRed);
    EXPECT_EQ(label.toolTip(), QStringLiteral("/srv/Acme"));
    EXPECT_EQ(label.accessibleDescription(), QString());
}

} // namespace
