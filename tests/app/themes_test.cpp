/*
 * Checks that the widgets whose background the program sets stay readable when the desktop hands
 * it a dark palette. Reads compares the grey levels of a widget's text colours with its base
 * colour. The fixture puts the application palette back after each test so the dark one does not
 * reach later tests. Pictures are saved in light and dark themes along the way.
 */
#include "dialogs/frm_path.h"
#include "shared/company_options.h"
#include "support/main_window_fixture.h"
#include "support/screen_capture.h"
#include "ui/look.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

bool Reads(const QWidget* widget) {
    const QPalette palette = widget->palette();
    // A qGray of 128 or more counts as light. A widget reads when both text colours fall on the
    // other side of that line from the base. For example, base (30,30,30) is dark and text
    // (230,230,230) is light, so it reads.
    const bool lightBackground = qGray(palette.color(QPalette::Base).rgb()) >= 128;
    const bool lightText = qGray(palette.color(QPalette::Text).rgb()) >= 128;
    const bool lightWindowText = qGray(palette.color(QPalette::WindowText).rgb()) >= 128;
    return lightText != lightBackground && lightWindowText != lightBackground;
}

// A dark theme, as a desktop would hand it to the program.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(38, 110, 200));
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    return dark;
}

class MainWindowThemes : public TestSupport::MainWindowFixture {
protected:
    // Captured when the fixture is built, before the test changes the application palette.
    QPalette Before = QApplication::palette();
    void TearDown() override {
        // The window is torn down first and the palette restored afterwards.
        MainWindowFixture::TearDown();
        QApplication::setPalette(Before);
    }
};

// Wherever the program sets a background, the text on it stays readable in a
// dark theme: the Company box, the detail boxes read-only and in edit mode,
// the company window's boxes. Saves pictures when TALLYROW_SCREENSHOT_DIR is
// set (run with QT_SCALE_FACTOR=2 to see the window at 200%).
TEST_F(MainWindowThemes, EveryBackgroundTheProgramSetsKeepsItsTextReadableInADarkTheme) {
    MakeCompany();
    {
        auto& window = Open();
        TestSupport::SaveScreenshot(window.grab().toImage(), QStringLiteral("main-light.png"));
    }
    // The light window is dropped before the dark palette is set, so the next Open builds its
    // widgets under that palette.
    Window.reset();
    QApplication::setPalette(DarkPalette());
    State.AllowUpdate = MKesLib::PermissionsOfLetters("NNYYNNYNY");
    auto& window = Open();
    auto& c = Controls();
    EXPECT_EQ(Ui::Background(c.lblCompany), Ui::kPaleYellow);
    EXPECT_TRUE(Reads(c.lblCompany));
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_TRUE(Reads(c.txtBox[k])) << "box " << k;
    // Clicking Edit turns the button into Save and puts the boxes into edit mode, which is checked
    // again below.
    QTest::mouseClick(c.cmdEdit, Qt::LeftButton);
    ASSERT_EQ(c.cmdEdit->text(), QStringLiteral("Save"));
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_TRUE(Reads(c.txtBox[k])) << "box " << k << " in edit mode";
    c.txtBox[4]->setText(QStringLiteral("Changed in a dark theme"));
    // A changed box shows its text in magenta, and that colour must also hold under the dark
    // palette.
    EXPECT_EQ(Ui::TextColour(c.txtBox[4]), Ui::kMagenta);
    TestSupport::SaveScreenshot(window.grab().toImage(), QStringLiteral("main-dark-edit.png"));
    QTest::mouseClick(c.cmdExit, Qt::LeftButton);
    TestSupport::SaveScreenshot(window.grab().toImage(), QStringLiteral("main-dark.png"));

    // The path dialog's boxes are checked before it is shown, straight from the palette its
    // constructor applies.
    Dialogs::FrmPath path(State, Settings, Seam);
    EXPECT_TRUE(Reads(path.txtCompany));
    EXPECT_TRUE(Reads(path.txtVer));
    path.show();
    TestSupport::SaveScreenshot(path.grab().toImage(), QStringLiteral("path-dark.png"));
}

} // namespace
