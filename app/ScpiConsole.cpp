/*
 * Sends typed commands and script files to the instrument and writes each exchange into a
 * transcript. Both ways in split their text into script lines and hand them to RunLines, which
 * sends them in order through RunLine and stops at the first failure. The running flag is shared
 * by both, so a second block cannot start while one is under way. After a block that sent
 * something, the callback given at construction lets the rest of the program catch up. Typed lines
 * also go into a history kept in the settings; script lines do not.
 */
#include "app/ScpiConsole.h"

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cstdio>

#include "instrument/AppState.h"
#include "instrument/CallGate.h"
#include "instrument/InstrumentLink.h"
#include "instrument/Instrument.h"
#include "instrument/ReportInstrumentError.h"

namespace {

// The error queue is read until it says empty, but never for ever: an
// instrument that keeps answering with errors ends the read here.
constexpr int kMostQueueEntries = 64;

QString Stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

// The limit counts bytes of the reply, not characters of the result, which escapes can make
// longer. With shownBytes 4, the six bytes 1, 2, line feed, 3, 4, 5 give 12\n3 ... (cut: the reply
// holds 6 bytes). When the instrument side cut the reply as well, the size is a lower bound and
// reads "more than 6".
QString ShownReply(const std::string& reply, bool cutByInstrument, int shownBytes) {
    const std::size_t shown = std::min(reply.size(), static_cast<std::size_t>(shownBytes));
    QString text;
    for (std::size_t i = 0; i < shown; ++i) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then print with
        // extra leading F digits.
        const auto byte = static_cast<unsigned char>(reply[i]);
        switch (byte) {
        case '\n':
            text += QStringLiteral("\\n");
            break;
        case '\r':
            text += QStringLiteral("\\r");
            break;
        case '\t':
            text += QStringLiteral("\\t");
            break;
        // Doubled, so that a backslash followed by n in the reply cannot be mistaken for an
        // escaped line feed.
        case '\\':
            text += QStringLiteral("\\\\");
            break;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                text += QChar(byte);
            } else {
                // Room for backslash, x, two hex digits and the terminating zero: byte 0xE9
                // becomes \xE9. A multi-byte UTF-8 character therefore shows as several escapes.
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                text += QLatin1String(escaped);
            }
        }
    }
    if (shown < reply.size() || cutByInstrument) {
        text += QStringLiteral(" ... (cut: the reply holds %1%2 bytes)")
                    .arg(cutByInstrument ? QStringLiteral("more than ") : QString())
                    .arg(reply.size());
    }
    return text;
}

CScpiConsole::CScpiConsole(AppState& appState, std::function<void()> sent, QWidget* parent)
    : QWidget(parent, Qt::Window), app(appState), afterSend(std::move(sent)) {
    setWindowTitle(QString::fromLatin1(kConsoleTitle));
    setObjectName(QStringLiteral("scpiConsole"));
    resize(640, 480);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    transcript = new QPlainTextEdit(this);
    transcript->setReadOnly(true);
    transcript->setFont(fixed);
    transcript->setObjectName(QStringLiteral("consoleTranscript"));
    // A long session stays bounded.
    transcript->setMaximumBlockCount(20000);

    commandLine = new QPlainTextEdit(this);
    commandLine->setFont(fixed);
    commandLine->setObjectName(QStringLiteral("consoleCommandLine"));
    commandLine->setFixedHeight(commandLine->fontMetrics().lineSpacing() * 3 + 12);
    // The filter sees a key before the editor does; without it Return would insert a line break
    // instead of sending.
    commandLine->installEventFilter(this);

    checkErrors = new QCheckBox(tr("Check errors"), this);
    checkErrors->setChecked(true);
    auto* send = new QPushButton(tr("Send"), this);
    runScriptButton = new QPushButton(tr("Run Script..."), this);
    note = new QLabel(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(checkErrors);
    buttons->addStretch();
    buttons->addWidget(send);
    buttons->addWidget(runScriptButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(transcript, 1);
    layout->addWidget(commandLine);
    layout->addLayout(buttons);

    connect(send, &QPushButton::clicked, this, [this] {
        const QString text = commandLine->toPlainText();
        commandLine->clear();
        Submit(text);
    });
    connect(runScriptButton, &QPushButton::clicked, this, [this] { ChooseAndRunScript(); });

    // Decided once, at construction: the controls keep this state for the window's life, while
    // RunLines checks the instrument again for each block.
    const bool live = app.instrument && app.instrument->live;
    if (!live) {
        note->setText(QString::fromLatin1(kConsoleNoInstrumentText));
        commandLine->setEnabled(false);
        send->setEnabled(false);
        runScriptButton->setEnabled(false);
    } else {
        note->hide();
    }

    const QSettings settings;
    history = settings.value(QString::fromLatin1(kConsoleHistoryKey)).toStringList();
    // Stored entries are held to the same limits as new ones: overlong ones go first, then the
    // oldest until the count fits.
    history.removeIf([](const QString& entry) { return entry.size() > kConsoleHistoryEntryBytes; });
    while (history.size() > kConsoleHistorySize)
        history.removeFirst();
    // One past the newest entry stands for the line being typed, not for a history entry.
    historyAt = static_cast<int>(history.size());
}

CScpiConsole::~CScpiConsole() = default;

bool CScpiConsole::eventFilter(QObject* watched, QEvent* event) {
    if (watched == commandLine && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tests Shift and Ctrl alone, so the keypad's Enter, which carries a modifier of its own,
        // still sends. With Shift or Ctrl held, the key goes on to the editor.
        const bool plain = !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
            const QString text = commandLine->toPlainText();
            commandLine->clear();
            Submit(text);
            return true;
        }
        // Up and Down browse the history while the line holds one line.
        const bool oneLine = !commandLine->toPlainText().contains(QLatin1Char('\n'));
        // In a text of several lines the arrows stay with the editor, to move its cursor.
        if (oneLine && key->key() == Qt::Key_Up) {
            BrowseHistory(-1);
            return true;
        }
        if (oneLine && key->key() == Qt::Key_Down) {
            BrowseHistory(+1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Moves through the history and back to the unsent line, which is saved on leaving it. With three
// entries and historyAt 3, Up saves the typed text and shows entry 2; Down returns to 3 and
// restores it. At either end the clamp leaves the position unchanged and nothing happens. Edits
// made to a recalled entry are lost on moving on.
void CScpiConsole::BrowseHistory(int direction) {
    if (historyAt == history.size())
        unsent = commandLine->toPlainText();
    const int at = std::clamp(historyAt + direction, 0, static_cast<int>(history.size()));
    if (at == historyAt)
        return;
    historyAt = at;
    commandLine->setPlainText(at == history.size() ? unsent : history[at]);
    QTextCursor end = commandLine->textCursor();
    end.movePosition(QTextCursor::End);
    commandLine->setTextCursor(end);
}

// Drops a repeat of the newest entry only: A, A, B, A is kept as A, B, A. An overlong entry is
// still sent by the caller but leaves the history and the browsing position as they were.
void CScpiConsole::Remember(const QString& entry) {
    if (entry.size() > kConsoleHistoryEntryBytes)
        return;
    if (history.isEmpty() || history.back() != entry)
        history.append(entry);
    while (history.size() > kConsoleHistorySize)
        history.removeFirst();
    historyAt = static_cast<int>(history.size());
    unsent.clear();
    SaveHistory();
}

void CScpiConsole::SaveHistory() const {
    QSettings settings;
    settings.setValue(QString::fromLatin1(kConsoleHistoryKey), history);
}

void CScpiConsole::Say(const QString& text) {
    transcript->appendPlainText(text);
}

// The text is split as a whole first, so a refusal sends none of it. Returns true when every line
// went through, and also when there was no line to send.
bool CScpiConsole::Submit(const QString& text) {
    if (running)
        return false;
    const QByteArray bytes = text.toUtf8();
    std::vector<scpi::ScriptLine> lines;
    std::string error;
    if (!scpi::SplitScript(std::string_view(bytes.constData(), bytes.size()), lines, error)) {
        Say(QStringLiteral("Refused: %1").arg(QString::fromStdString(error)));
        return false;
    }
    // Remembered before the run, so a line that fails can be recalled and corrected.
    for (const scpi::ScriptLine& line : lines)
        Remember(QString::fromStdString(line.text));
    return RunLines(lines, QString(), [](std::size_t) { return true; });
}

void CScpiConsole::ChooseAndRunScript() {
    // An empty path means that the file dialog was cancelled.
    const std::string path = app.op.ChooseFileToOpen();
    if (!path.empty())
        RunScript(QString::fromStdString(path));
}

// Like Submit, reads and checks the whole file before the first line is sent. The result is true
// only if no line failed and the run was not cancelled.
bool CScpiConsole::RunScript(const QString& path) {
    if (running)
        return false;
    std::vector<scpi::ScriptLine> lines;
    std::string error;
    if (!scpi::ReadScriptFile(path.toStdString(), lines, error)) {
        Say(QStringLiteral("Script %1 refused: %2").arg(path, QString::fromStdString(error)));
        return false;
    }
    Say(QStringLiteral("%1  Script %2: %3 lines").arg(Stamp(), path).arg(lines.size()));
    QProgressDialog progress(tr("Running %1").arg(path), tr("Cancel"), 0,
                             static_cast<int>(lines.size()), this);
    progress.setWindowTitle(QString::fromLatin1(kConsoleTitle));
    progress.setWindowModality(Qt::WindowModal);
    // Without this the dialog would hold back for Qt's default delay, and a short script would
    // offer no Cancel.
    progress.setMinimumDuration(0);
    progress.setObjectName(QStringLiteral("consoleScriptProgress"));
    bool cancelled = false;
    const bool ok = RunLines(lines, QStringLiteral(" of %1").arg(path), [&](std::size_t done) {
        // On a modal progress dialog setValue also processes pending events; that is how a click
        // on Cancel gets noticed between two lines.
        progress.setValue(static_cast<int>(done));
        if (progress.wasCanceled())
            cancelled = true;
        return !cancelled;
    });
    if (cancelled)
        Say(QStringLiteral("Script %1 cancelled.").arg(path));
    else if (ok)
        Say(QStringLiteral("Script %1 done.").arg(path));
    return ok && !cancelled;
}

// Calls step with the number of lines finished, before each line and once more after the last: two
// good lines give step(0), step(1), step(2). A false answer before a line ends the block there. No
// lines, or no instrument, counts as success.
bool CScpiConsole::RunLines(const std::vector<scpi::ScriptLine>& lines, const QString& where,
                            const std::function<bool(std::size_t done)>& step) {
    if (lines.empty() || !app.instrument)
        return true;
    if (!app.instrument->live) {
        Say(QString::fromLatin1(kConsoleNoInstrumentText));
        return false;
    }
    // Stays set through the refresh below, since events can be handled during the block and a Send
    // or script started from them must be turned away.
    running = true;
    bool ok = true;
    bool sent = false;
    {
        // The whole block is one operator action: after a time-out, a
        // cancel or a lost link the rest fails at once and is reported once.
        const CActionScope scope(CallGateOf(app.instrument.get()));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!step(i)) {
                ok = false;
                break;
            }
            // Set before the line runs: a line that fails may still have changed the instrument,
            // so the refresh is due then too.
            sent = true;
            if (!RunLine(lines[i].text)) {
                // Uses the line's own number from its source text, not the index in the block. The
                // last two values are filled in by one call, so a percent sign in the path is not
                // taken for a place marker.
                Say(QStringLiteral("Stopped at line %1%2: %3")
                        .arg(lines[i].number)
                        .arg(where, QString::fromStdString(lines[i].text)));
                ok = false;
                break;
            }
        }
        // Moves the progress to its end; the answer is ignored because nothing is left to stop.
        if (ok)
            step(lines.size());
        // The shown panel follows the instrument; what fails in its read-back
        // is reported by the panel, within this one action.
        if (sent && afterSend) {
            // A failed refresh is reported but leaves ok alone, which speaks for the lines sent.
            try {
                afterSend();
            } catch (const InstrumentError&) {
                ReportInstrumentError(app.op, *app.instrument, app.instrument->GetLastStatus());
            }
        }
    }
    running = false;
    return ok;
}

// Sends one line and logs it with its start time, duration, reply and errors. False tells RunLines
// to stop.
bool CScpiConsole::RunLine(const std::string& line) {
    CInstrument& instrument = *app.instrument;
    const bool query = scpi::IsQuery(line);
    const QString started = Stamp();
    QElapsedTimer took;
    took.start();
    std::string reply;
    bool cut = false;
    int32_t status = 0;
    try {
        if (query)
            instrument.QueryCommandLine(line.c_str(), reply, cut);
        else
            instrument.SendCommandLine(line.c_str());
        // The status is read whether or not the call threw, because the branches below go by its
        // value and not by the exception.
        status = instrument.GetLastStatus();
    } catch (const InstrumentError&) {
        status = instrument.GetLastStatus();
    }
    // Taken before the error queue is read, so the time shown covers the command's own exchange.
    const qint64 ms = took.elapsed();
    Say(QStringLiteral("%1  %2   (%3 ms)").arg(started, QString::fromStdString(line)).arg(ms));
    // A reply is shown as well when the instrument reports an error, but not after a failure of
    // the link or driver, which is handled next.
    if (query && (status >= 0 || status == kStatusInstrumentReportsError))
        Say(QStringLiteral("    -> %1").arg(ShownReply(reply, cut, kConsoleShownReplyBytes)));

    // Returns before the error queue is touched, so a failed link is not asked again.
    if (status < 0 && status != kStatusInstrumentReportsError) {
        // The link's failures (a time-out, a cancel, a lost link) and the
        // driver's own refusals: said here and reported as any action's.
        const char* text =
            status == kStatusTimeout ? "Time Out !" : instrument.ErrorMessage(status);
        // A status without a text appears as eight hex digits: -1 reads status 0xffffffff.
        Say(QStringLiteral("    !! %1")
                .arg(text ? QString::fromLocal8Bit(text)
                          : QStringLiteral("status 0x%1")
                                .arg(static_cast<uint32_t>(status), 8, 16, QLatin1Char('0'))));
        ReportInstrumentError(app.op, instrument, status);
        return false;
    }
    // The instrument's errors, under the entry that caused them: read when
    // the driver found one, and after every entry while Check errors is on.
    bool failed = false;
    if (status == kStatusInstrumentReportsError || checkErrors->isChecked()) {
        for (int i = 0; i < kMostQueueEntries; ++i) {
            int32_t code = 0;
            // Null means that the read itself failed, which fails the line; code 0 marks the end
            // of the queue.
            const char* message = instrument.ErrorQuery(&code);
            if (!message) {
                Say(QStringLiteral("    !! The error queue could not be read."));
                failed = true;
                break;
            }
            if (code == 0)
                break;
            Say(QStringLiteral("    !! %1,%2").arg(code).arg(QString::fromLocal8Bit(message)));
            failed = true;
        }
    }
    // The driver's error status fails the line even if the queue then turned out empty. With Check
    // errors off and no such status, the line passes without a queue read.
    return !failed && status != kStatusInstrumentReportsError;
}
