#include "panels/StatDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "controls/ColorStatic.h"
#include "controls/PanelColor.h"
#include "instrument/AppState.h"
#include "framework/PanelLayout.h"

CStatDlg::CStatDlg(QWidget* frameArea, CPanel& ownerPanel) : CPanelDlg(frameArea, ownerPanel) {
    BuildControls();
    show();
}

void CStatDlg::BuildControls() {
    CPanelDlg& d = *this;
    auto button = [&](const char* text, int x, int y, int width, int height) {
        return PlaceControl(d, new QPushButton(tr(text), this), x, y, width, height);
    };
    auto field = [&](int x, int y, int width, int height) {
        auto* edit = PlaceControl(d, new QLineEdit(this), x, y, width, height);
        edit->setReadOnly(true);
        return edit;
    };
    titleBar = PanelTitleBar(d, tr("Status Panel"), 8, 4, 160, 12);
    errorBox = PanelRaisedBox(d, 8, 20, 160, 36);
    statusBox = PanelRaisedBox(d, 8, 59, 160, 113);
    innerStatusBox = PanelRaisedBox(d, 11, 68, 152, 55);

    PanelLabel(d, "Error", Qt::AlignHCenter, 12, 32, 28, 7);
    readErrorButton = button("Read Error Queue", 44, 24, 71, 12);
    PanelLabel(d, "Num", Qt::AlignLeft, 117, 26, 16, 8);
    errorNumber = PlaceControl(
        d, CColorStatic::CreateSunken(GetPanelColor(0), GetPanelColor(1), this), 136, 24, 28, 12);
    PanelLabel(d, "Message", Qt::AlignLeft, 12, 42, 30, 8);
    errorMessage = field(45, 40, 118, 13);

    readStatusButton = button("Read Status", 20, 74, 69, 12);
    clearStatusButton = button("Clear Status", 94, 74, 61, 13);
    PanelLabel(d, "Status Byte", Qt::AlignLeft, 41, 100, 36, 9);
    statusByte = field(81, 98, 58, 13);

    connect(readErrorButton, &QAbstractButton::clicked, this, &CStatDlg::OnReadErrorQueue);
    connect(readStatusButton, &QAbstractButton::clicked, this, &CStatDlg::OnReadStatus);
    connect(clearStatusButton, &QAbstractButton::clicked, this, &CStatDlg::OnClearStatus);
}

// ---- Operator actions ----------------------------------------------------

void CStatDlg::OnReadErrorQueue() {
    int32_t number = 0;
    const char* message = Instr().ErrorQuery(&number);
    // A failed query gives neither a number nor a message: both fields go
    // empty rather than keep an entry read before.
    errorMessage->setText(message != nullptr ? QString::fromLatin1(message) : QString());
    errorNumber->SetText(message != nullptr ? QString::number(number) : QString());
}

// A failing Read Status or Clear Status is reported like any other failure.
void CStatDlg::OnReadStatus() {
    Act({}, {}, [this] { ShowStatusByte(); });
}

void CStatDlg::ShowStatusByte() {
    int16_t value = 0;
    // After a failure the field shows nothing, not the byte read before.
    if (Guarded([&] { Instr().ReadStatusByte(&value); }))
        statusByte->setText(QString::number(value));
    else
        statusByte->clear();
}

// The status byte is read again once cleared, so that the field shows what
// the instrument now holds; a clear that failed is not followed by a read.
// The error fields keep what they show.
void CStatDlg::OnClearStatus() {
    Act({}, {}, [this] {
        if (Guarded([this] { Instr().ClearStatus(); }))
            ShowStatusByte();
    });
}
