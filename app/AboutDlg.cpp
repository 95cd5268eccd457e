/*
 * Builds a fixed-size modal box of captions laid out in dialog units, then asks the instrument for
 * its driver and firmware revisions and shows the replies in two blue lines. All of this happens
 * in the constructor: the labels are created first, the replies go into the two text members, and
 * the labels are filled last. Nothing is read again afterwards, so fresh values need a new box.
 */
#include "app/AboutDlg.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <cstdio>

#include "app/ProgramIcon.h"
#include "instrument/AppState.h"
#include "instrument/ReportInstrumentError.h"

namespace {

// A null value prints as empty text, because handing null to %s is undefined. The result is cut at
// 511 characters, which leaves room for the terminator.
QString Formatted(const char* format, const char* value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value ? value : "");
    return QString::fromLatin1(text);
}

} // namespace

CAboutDlg::CAboutDlg(AppState& app, QWidget* parent) : QDialog(parent), dlu(DialogFont()) {
    setWindowTitle(QStringLiteral("About kvx7720 Sfp"));
    // The same font that dlu was built from, so that the text and the converted positions match.
    setFont(DialogFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(dlu.X(232), dlu.Y(147));
    // The box stands at (34, 22) dialog units from the owner's client area.
    if (parent) {
        // For a main window the central widget is the reference, so the 22 units down are counted
        // from below its menu bar.
        QWidget* client = parent;
        if (auto* main = qobject_cast<QMainWindow*>(parent); main && main->centralWidget())
            client = main->centralWidget();
        move(client->mapToGlobal(QPoint(dlu.X(34), dlu.Y(22))));
    }

    auto* icon = new QLabel(this);
    icon->setGeometry(dlu.Rect(4, 4, 20, 20));
    icon->setPixmap(ProgramIconPixmap(qMin(icon->width(), icon->height())));
    icon->setObjectName(QStringLiteral("icon"));

    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    AddText(QStringLiteral("kvx7720  Soft Front Panel"), 32, 4, 160, 8, centred);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(dlu.Rect(196, 4, 32, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    AddText(QStringLiteral("VERSION: A.02.02"), 4, 36, 224, 8, centred);
    AddText(QStringLiteral("VXIplug&play Driver revison required: A.02.01 or greater"), 24, 52, 183,
            8, Qt::AlignLeft | Qt::AlignTop);
    AddText(QStringLiteral("kvx7720 firmware revison date code required: A.02.00 or greater"), 4,
            64, 224, 8, centred);
    AddText(QStringLiteral("QRL version required: 3.0 or greater"), 4, 76, 224, 8, centred);
    AddText(QStringLiteral("Found:"), 0, 90, 230, 8, centred);
    driverLine = AddText(QString(), 0, 105, 230, 8, centred);
    firmwareLine = AddText(QString(), 0, 120, 230, 8, centred);
    for (QLabel* line : {driverLine, firmwareLine}) {
        QPalette blue = line->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
        line->setPalette(blue);
    }
    driverLine->setObjectName(QStringLiteral("driverText"));
    firmwareLine->setObjectName(QStringLiteral("firmwareText"));

    // The found revisions; what was read before a failure stays.
    if (CInstrument* instrument = app.instrument.get()) {
        // Each reply becomes a QString before the next call is made. If the firmware query fails,
        // driverText is already set and firmwareText is still empty, so the first line shows its
        // value and the second stays blank.
        Guarded(app.op, *instrument, [&] {
            driverText = Formatted("Driver version is: %s", instrument->GetDriverRevision());
            firmwareText =
                Formatted("Instrument firmware version is: %s", instrument->GetFirmwareRevision());
        });
    }
    driverLine->setText(driverText);
    firmwareLine->setText(firmwareText);
}

QLabel* CAboutDlg::AddText(const QString& text, int x, int y, int width, int height,
                           Qt::Alignment alignment) {
    auto* label = new QLabel(text, this);
    // Without this, a reply that looks like markup would be rendered instead of shown as it came.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setGeometry(dlu.Rect(x, y, width, height));
    return label;
}
