// The I/O trace window (Systems > I/O Trace): a modeless window of its own
// that lists the live instrument's driver calls as they are made, with the
// failed ones in red and the instrument errors they caused beneath them.
// "Errors only" filters, Pause holds the table still while capture goes on,
// Clear empties it, Copy puts the selected rows on the clipboard, and the two
// Save buttons write the table as text or its successful setting commands as
// a script that any SCPI client can send again. With the emulated instrument
// there is nothing on the wire, and the window says so.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

class COperator;
class CTraceModel;
class CTraceRecorder;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeView;

inline constexpr const char* kTraceWindowTitle = "I/O Trace";
inline constexpr const char* kTraceEmulationNote =
    "The emulated instrument sends nothing over the wire: there is no I/O traffic to show.";

class CTraceWindow final : public QWidget {
    Q_OBJECT
public:
    // `recorder` is null in emulation. The window is a top-level window
    // owned by `parent`; `op` chooses the files it saves to.
    CTraceWindow(COperator& op, CTraceRecorder* recorder, QWidget* parent);
    ~CTraceWindow() override;

    // Takes the recorder's new calls into the table, unless paused.
    void Refresh();
    void SetPaused(bool paused);
    bool Paused() const;
    void CopySelection();
    // Write the table, or the script of its setting commands, to `path`;
    // false with the reason in `error`.
    bool SaveAsText(const std::string& path, std::string* error);
    bool SaveAsScript(const std::string& path, std::string* error);

    CTraceModel* Model() const { return model; }

    // How often the table takes new calls while it is shown.
    static constexpr int kRefreshMs = 200;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SpanErrorRows(int first, int last);
    // Asks the operator for a file and writes it with `save`.
    void SaveChosen(bool (CTraceWindow::*save)(const std::string&, std::string*));

    COperator& op;
    CTraceModel* model = nullptr;
    QTreeView* view = nullptr;
    QCheckBox* errorsOnly = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* copy = nullptr;
    QPushButton* saveText = nullptr;
    QPushButton* saveScript = nullptr;
    QLabel* note = nullptr;
    QTimer refreshTimer;
};
