#include "controls/NumberDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/DialogUnits.h"

CNumberDlg::CNumberDlg(QWidget* owner, const Layout& layout)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromLatin1(layout.title));
    setModal(true);
    setFont(DialogFont());
    const DialogUnits dlu(font());
    auto place = [&dlu](QWidget* w, const Place& p) {
        w->setGeometry(dlu.Rect(p.x, p.y, p.width, p.height));
    };
    setFixedSize(dlu.X(layout.width), dlu.Y(layout.height));

    okButton = new QPushButton(tr("OK"), this);
    okButton->setDefault(true);
    place(okButton, layout.ok);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setAutoDefault(false);
    place(cancelButton, layout.cancel);
    auto* prompt = new QLabel(QString::fromLatin1(layout.promptText), this);
    place(prompt, layout.prompt);
    rangeLine = new QLabel(QString::fromLatin1(layout.rangeText), this);
    place(rangeLine, layout.range);
    entry = new QLineEdit(this);
    place(entry, layout.entry);

    // Tab order: the entry first, as it holds the focus on opening.
    setTabOrder(entry, okButton);
    setTabOrder(okButton, cancelButton);
    connect(okButton, &QPushButton::clicked, this, &CNumberDlg::accept);
    connect(cancelButton, &QPushButton::clicked, this, &CNumberDlg::reject);
}

void CNumberDlg::showEvent(QShowEvent* event) {
    rangeLine->setText(RangeText());
    entry->setFocus(Qt::OtherFocusReason);
    entry->setText(EntryText());
    // Everything selected and the caret in view, so that typing replaces
    // the old value.
    entry->selectAll();
    QDialog::showEvent(event);
}

void CNumberDlg::accept() {
    ReadEntry(entry->text().section(QLatin1Char('\n'), 0, 0).left(kMaxEntryLength));
    QDialog::accept();
}
