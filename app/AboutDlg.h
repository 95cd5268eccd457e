// Help > About...: the program's version, the revisions it requires, and the
// driver and firmware revisions of the instrument in use.
#pragma once

#include <QDialog>
#include <QString>

#include "controls/DialogUnits.h"

struct AppState;
class QLabel;

class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    // Reads the revisions from the application's instrument, reporting a
    // failure to its operator; without an instrument the read-outs stay
    // empty.
    explicit CAboutDlg(AppState& app, QWidget* parent = nullptr);

private:
    // The read-outs' texts; what was read before a failure stays.
    QString driverText;
    QString firmwareText;
    QLabel* AddText(const QString& text, int x, int y, int width, int height,
                    Qt::Alignment alignment);

    DialogUnits dlu;
    QLabel* driverLine = nullptr;
    QLabel* firmwareLine = nullptr;
};
