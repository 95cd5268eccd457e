// The common part of the two number entry dialogs: a modal dialog with a
// prompt, a range line, one entry field, a line that judges what is typed,
// and OK / Cancel, laid out in dialog units from the table its subclass
// gives. While the entry holds no number the judging line says why and OK is
// disabled; a number outside the range is taken, and the line says what it
// sets. OK reads the first 80 characters of the entry's first line and hands
// them to the subclass.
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
        Place ok, cancel, prompt, range, entry, verdict;
        const char* promptText;
        const char* rangeText; // the template's text, replaced on opening
    };

    // How much of the entry's first line OK reads.
    static constexpr int kMaxEntryLength = 80;

    QLabel* prompt = nullptr;
    QLabel* rangeLine = nullptr;
    QLineEdit* entry = nullptr;
    // Under the entry: why the text is refused, or what an out-of-range
    // value sets; empty otherwise.
    QLabel* verdictLine = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // The setting the value is for and its unit ("Start Freq", "Hz"): the
    // title names them ("Start Freq (Hz)"), and the unit may follow a typed
    // number. Without a name the dialog keeps its own title.
    void SetSetting(const QString& name, const QString& unit = QString());
    QString SettingUnit() const { return settingUnit; }

    // After OK: whether the entry still held exactly the text offered on
    // opening. The value then stays the one the dialog was given.
    bool Untouched() const { return untouched; }

protected:
    CNumberDlg(QWidget* owner, const Layout& layout);

    // The range line and the entry text shown when the dialog opens.
    virtual QString RangeText() const = 0;
    virtual QString EntryText() const = 0;
    // Takes the text that OK read from the entry; Judge accepted it.
    virtual void ReadEntry(const QString& text) = 0;
    // What the dialog says of `text` (the part of the entry OK would read):
    // whether OK may take it, and the line shown under the entry.
    struct Verdict {
        bool acceptable = false;
        QString message;
    };
    virtual Verdict Judge(const QString& text) const = 0;

    void showEvent(QShowEvent* event) override;

private:
    // Grows each control to its text and the dialog to its controls, so that
    // a font larger than the one the layout was measured with cuts nothing.
    void FitToTexts();
    // The part of the entry OK reads.
    QString EntryLine() const;
    // Judges the entry: the verdict line and OK's state.
    void UpdateVerdict();

    QString settingUnit;
    QString offeredText;
    bool untouched = false;
    int margin = 0;

public:
    void accept() override;
};
