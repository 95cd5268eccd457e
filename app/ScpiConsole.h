// The SCPI console (Systems menu): a modeless window of the frame in which
// the operator types commands and queries for the live instrument, or runs a
// script file of them, and reads a transcript of what was sent, what came
// back, when and how long it took, and the instrument's errors under the
// entry that caused them.
//
// Every entry is one instrument call through the live instrument, so it runs
// on the worker thread behind the waiting box, follows the call rules of an
// operator action and shows in the I/O trace. A block of lines (typed,
// pasted or read from a script) is one action: it runs in order and stops at
// its first failing line. After anything was sent, the shown panel is read
// back through `afterSend`.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "scpi/ScpiScript.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct AppState;

inline constexpr const char* kConsoleTitle = "SCPI Console";
inline constexpr const char* kConsoleNoInstrumentText =
    "In emulation there is no instrument to talk to: the console sends nothing.";
// How many entries the history keeps, here and between runs.
inline constexpr int kConsoleHistorySize = 200;
// The most of a reply that the transcript shows; the rest is cut, its full
// length said.
inline constexpr int kConsoleShownReplyBytes = 4096;
// An entry longer than this runs but is not remembered: a pasted segment of
// megabytes would swell the settings file 200 times over.
inline constexpr int kConsoleHistoryEntryBytes = 4096;
// The QSettings key of the history.
inline constexpr const char* kConsoleHistoryKey = "console/history";

// A reply as the transcript shows it: printable ASCII as it is, every other
// byte escaped (\n, \r, \t, \\, \xHH), cut after `shownBytes` bytes of the
// reply with its full length said.
QString ShownReply(const std::string& reply, bool cutByInstrument, int shownBytes);

class CScpiConsole final : public QWidget {
    Q_OBJECT
public:
    CScpiConsole(AppState& app, std::function<void()> afterSend, QWidget* parent);
    ~CScpiConsole() override;

    // Runs the lines of `text` as one block: split at every line end, blank
    // lines and comments skipped, stopping at the first failing line. True
    // when every line went through.
    bool Submit(const QString& text);
    // Runs a script file with a progress bar and Cancel; false when it was
    // refused, a line failed or it was cancelled, the reason in the
    // transcript.
    bool RunScript(const QString& path);
    // Asks the operator for a script file and runs it.
    void ChooseAndRunScript();

    QPlainTextEdit* CommandLine() const { return commandLine; }
    QPlainTextEdit* Transcript() const { return transcript; }
    QCheckBox* CheckErrorsBox() const { return checkErrors; }
    QPushButton* RunScriptButton() const { return runScriptButton; }
    const QStringList& History() const { return history; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs `lines`; `where` names a failing line ("line 3 of FILE"). Called
    // with the step that shows the progress and tells whether to stop.
    bool RunLines(const std::vector<scpi::ScriptLine>& lines, const QString& where,
                  const std::function<bool(std::size_t done)>& step);
    bool RunLine(const std::string& line);
    void Say(const QString& text);
    void Remember(const QString& entry);
    void SaveHistory() const;
    void BrowseHistory(int direction);

    AppState& app;
    std::function<void()> afterSend;
    QPlainTextEdit* commandLine = nullptr;
    QPlainTextEdit* transcript = nullptr;
    QCheckBox* checkErrors = nullptr;
    QPushButton* runScriptButton = nullptr;
    QLabel* note = nullptr;
    QStringList history;
    // Where Up and Down stand in the history; history.size(): the new entry.
    int historyAt = 0;
    QString unsent;
    bool running = false;
};
