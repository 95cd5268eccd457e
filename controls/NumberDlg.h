// The common part of the two number entry dialogs: a modal dialog with a
// prompt, a range line, one entry field and OK / Cancel, laid out in dialog
// units from the table its subclass gives. It never refuses input: OK reads
// the first 80 characters of the entry and hands them to the subclass.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class CNumberDlg : public QDialog {
    Q_OBJECT
public:
    // Positions in dialog units: x, y, width, height.
    struct Place {
        int x, y, width, height;
    };
    struct Layout {
        const char* title;
        int width, height;
        Place ok, cancel, prompt, range, entry;
        const char* promptText;
        const char* rangeText; // the template's text, replaced on opening
    };

    // How much of the entry's first line OK reads.
    static constexpr int kMaxEntryLength = 80;

    QLabel* prompt = nullptr;
    QLabel* rangeLine = nullptr;
    QLineEdit* entry = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // After OK: whether the entry still held exactly the text offered on
    // opening. The value then stays the one the dialog was given.
    bool Untouched() const { return untouched; }

protected:
    CNumberDlg(QWidget* owner, const Layout& layout);

    // The range line and the entry text shown when the dialog opens.
    virtual QString RangeText() const = 0;
    virtual QString EntryText() const = 0;
    // Takes the text that OK read from the entry.
    virtual void ReadEntry(const QString& text) = 0;

    void showEvent(QShowEvent* event) override;

private:
    // Grows each control to its text and the dialog to its controls, so that
    // a font larger than the one the layout was measured with cuts nothing.
    void FitToTexts();

    QString offeredText;
    bool untouched = false;
    int margin = 0;

public:
    void accept() override;
};
