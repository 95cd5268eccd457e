#include "controls/NumberDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>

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
    margin = dlu.X(4);

    okButton = new QPushButton(tr("OK"), this);
    okButton->setDefault(true);
    place(okButton, layout.ok);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setAutoDefault(false);
    place(cancelButton, layout.cancel);
    prompt = new QLabel(QString::fromLatin1(layout.promptText), this);
    place(prompt, layout.prompt);
    rangeLine = new QLabel(QString::fromLatin1(layout.rangeText), this);
    place(rangeLine, layout.range);
    entry = new QLineEdit(this);
    place(entry, layout.entry);
    verdictLine = new QLabel(this);
    place(verdictLine, layout.verdict);

    // Tab order: the entry first, as it holds the focus on opening.
    setTabOrder(entry, okButton);
    setTabOrder(okButton, cancelButton);
    connect(okButton, &QPushButton::clicked, this, &CNumberDlg::accept);
    connect(cancelButton, &QPushButton::clicked, this, &CNumberDlg::reject);
    connect(entry, &QLineEdit::textChanged, this, &CNumberDlg::UpdateVerdict);
}

void CNumberDlg::SetSetting(const QString& name, const QString& unit) {
    settingUnit = unit;
    if (!name.isEmpty())
        setWindowTitle(unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit));
}

QString CNumberDlg::EntryLine() const {
    return entry->text().section(QLatin1Char('\n'), 0, 0).left(kMaxEntryLength);
}

void CNumberDlg::UpdateVerdict() {
    const Verdict verdict = Judge(EntryLine());
    verdictLine->setText(verdict.message);
    okButton->setEnabled(verdict.acceptable);
    if (isVisible())
        FitToTexts();
}

void CNumberDlg::showEvent(QShowEvent* event) {
    rangeLine->setText(RangeText());
    entry->setFocus(Qt::OtherFocusReason);
    offeredText = EntryText();
    entry->setText(offeredText);
    UpdateVerdict();
    FitToTexts();
    // Everything selected and the caret in view, so that typing replaces
    // the old value.
    entry->selectAll();
    QDialog::showEvent(event);
}

void CNumberDlg::accept() {
    // The offered text stands for the value the dialog was given, exactly;
    // reading it back would give its six-digit rounding.
    untouched = entry->text() == offeredText;
    if (!untouched) {
        // OK is disabled while the text is refused; a call from elsewhere
        // is refused the same way.
        const QString text = EntryLine();
        if (!Judge(text).acceptable)
            return;
        ReadEntry(text);
    }
    QDialog::accept();
}

void CNumberDlg::FitToTexts() {
    // Texts and buttons grow to the right, the entry field downwards only.
    for (QWidget* w : std::initializer_list<QWidget*>{rangeLine, prompt, okButton, cancelButton,
                                                      entry, verdictLine}) {
        const QSize hint = w->sizeHint();
        QRect r = w->geometry();
        if (w != entry && r.width() < hint.width())
            r.setWidth(hint.width());
        if (r.height() < hint.height())
            r.setHeight(hint.height());
        w->setGeometry(r);
    }
    // Cancel keeps clear of a grown OK.
    if (okButton->geometry().right() + margin > cancelButton->x())
        cancelButton->move(okButton->geometry().right() + margin, cancelButton->y());
    // The entry field lies below the range line.
    if (rangeLine->geometry().bottom() >= entry->y())
        entry->move(entry->x(), rangeLine->geometry().bottom() + margin);
    // The verdict line lies below the entry field, the buttons below both.
    if (entry->geometry().bottom() >= verdictLine->y())
        verdictLine->move(verdictLine->x(), entry->geometry().bottom() + 1);
    const int buttonsTop = verdictLine->geometry().bottom() + margin;
    for (QPushButton* b : {okButton, cancelButton})
        if (b->y() < buttonsTop)
            b->move(b->x(), buttonsTop);
    QSize needed = size();
    for (QWidget* w : std::initializer_list<QWidget*>{rangeLine, prompt, okButton, cancelButton,
                                                      entry, verdictLine}) {
        needed = needed.expandedTo(
            QSize(w->geometry().right() + 1 + margin, w->geometry().bottom() + 1 + margin));
    }
    if (needed != size())
        setFixedSize(needed);
}
