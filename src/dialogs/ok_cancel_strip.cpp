/*
 * Builds the OK and Cancel pair inside one container placed at the given twips position. The
 * buttons are children of the container, so moving it moves both; the caller connects their
 * signals.
 */
#include "dialogs/ok_cancel_strip.h"

#include "ui/twips.h"

#include <QPushButton>
#include <QWidget>

namespace Dialogs {

OkCancelStrip MakeOkCancelStrip(QWidget* parent, double left, double top) {
    OkCancelStrip strip;
    strip.picButtons = new QWidget(parent);
    strip.picButtons->setObjectName(QStringLiteral("picButtons"));
    // 2895 twips is Cancel's offset of 1560 plus its width of 1335.
    Ui::PlaceInTwips(strip.picButtons, left, top, 2895, 375);

    strip.cmdOk = new QPushButton(QStringLiteral("OK"), strip.picButtons);
    strip.cmdOk->setObjectName(QStringLiteral("cmdOk"));
    strip.cmdOk->setToolTip(
        QStringLiteral("Press this button to save any changes and close this window."));
    strip.cmdOk->setDefault(true);
    Ui::PlaceInTwips(strip.cmdOk, 0, 0, 1335, 375);

    strip.cmdCancel = new QPushButton(QStringLiteral("Cancel"), strip.picButtons);
    strip.cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    strip.cmdCancel->setToolTip(
        QStringLiteral("Press this button to close this window without saving any changes."));
    Ui::PlaceInTwips(strip.cmdCancel, 1560, 0, 1335, 375);
    return strip;
}

} // namespace Dialogs
