#pragma once

class QPushButton;
class QWidget;

namespace Dialogs {

// The button strip of the options windows: OK (the default button, saves)
// and Cancel (closes without saving), 1335 x 375 twips each, 1560 apart.
struct OkCancelStrip {
    QWidget* picButtons = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

OkCancelStrip MakeOkCancelStrip(QWidget* parent, double left, double top);

} // namespace Dialogs
