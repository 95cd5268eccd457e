/*
 * Lays out a drop-down of candidate strings above OK and Cancel, and copies the current entry into
 * `selected` only when OK is clicked, so cancelling leaves it empty.
 */
#include "app/SelectDlg.h"

#include <QComboBox>
#include <QPushButton>

#include "controls/DialogUnits.h"

CSelectDlg::CSelectDlg(const std::vector<std::string>& candidates, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Instrument"));
    // Set before `du` is built from font(), which every position and size below is measured in.
    setFont(DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.X(186), du.Y(92));

    // A drop-down list: its 60 units of height are room for the opened list,
    // so the closed box keeps its natural height.
    combo = new QComboBox(this);
    combo->setEditable(false);
    const QRect comboRect = du.Rect(24, 24, 140, 60);
    combo->setGeometry(comboRect.x(), comboRect.y(), comboRect.width(), combo->sizeHint().height());
    for (const std::string& candidate : candidates)
        combo->addItem(QString::fromStdString(candidate));
    // With no candidates there is no current entry, and OK hands back an empty string.
    combo->setCurrentIndex(candidates.empty() ? -1 : 0);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(28, 68, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(du.Rect(100, 68, 50, 14));
    // Enter pressed with the focus on Cancel still goes to OK, the default button.
    cancel->setAutoDefault(false);

    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string CSelectDlg::Selected() const {
    return selected;
}

void CSelectDlg::OnOk() {
    selected = combo->currentText().toStdString();
    accept();
}
