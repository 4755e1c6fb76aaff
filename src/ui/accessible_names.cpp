#include "ui/accessible_names.h"

#include "ui/look.h"
#include "ui/main_controls.h"
#include "ui/report_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace Ui {
namespace {

constexpr const char* kPanelCaption = "PanelCaption";

} // namespace

void NameMainControls(MainControls& c) {
    for (std::size_t k = 0; k < c.txtBox.size(); ++k) {
        c.lblLabel[k]->setBuddy(c.txtBox[k]);
        // Magenta and red are also said in words.
        SayEditState(c.txtBox[k]);
    }
    // A label is read by its text, the company's name; what it is, is said beside it.
    c.lblCompany->setAccessibleDescription(QStringLiteral("Company"));
    c.lviMain->setAccessibleName(QStringLiteral("Products"));
    c.lviTran->setAccessibleName(QStringLiteral("Transactions"));
    c.picBulbY->setAccessibleName(QStringLiteral("Program update available"));
    c.picBulbR->setAccessibleName(QStringLiteral("Checking for a program update"));
    c.ProgressBar->setAccessibleName(QStringLiteral("Progress"));
    const char* panels[] = {"Progress panel", "Activity", "Sage User Name"};
    for (std::size_t i = 0; i < c.StatusPanel.size(); ++i) {
        c.StatusPanel[i]->setProperty(kPanelCaption, QString::fromLatin1(panels[i]));
        NamePanel(c.StatusPanel[i]);
    }
}

void NamePanel(QLabel* panel) {
    const QString caption = panel->property(kPanelCaption).toString();
    panel->setAccessibleName(
        panel->text().isEmpty() ? caption : caption + QStringLiteral(": ") + panel->text());
}

} // namespace Ui
