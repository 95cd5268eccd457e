/*
 * Shows the recorded calls in a tree view over a CTraceModel and lets the operator filter, pause,
 * clear, copy and save them. A timer calls Refresh, which pulls new calls from the recorder while
 * the window is visible and not paused. Without a recorder the constructor ends early with a note
 * and disabled controls, so `model` stays null, and methods such as Refresh and CopySelection test
 * it first. Saving takes its lines from the model and writes them through WriteLines.
 */
#include "app/TraceWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/TraceModel.h"
#include "instrument/Operator.h"
#include "instrument/TraceRecorder.h"

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failure leaves
// an earlier file as it was. `error` may be null.
bool WriteLines(const std::string& path, const QStringList& lines, std::string* error) {
    QSaveFile file(QString::fromStdString(path));
    // Opened without the Text flag, so lines end in a bare \n on every platform.
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray bytes;
        for (const QString& line : lines) {
            bytes += line.toUtf8();
            bytes += '\n';
        }
        // A short write counts as a failure, and the file is then not committed.
        if (file.write(bytes) == bytes.size() && file.commit())
            return true;
    }
    if (error)
        *error = file.errorString().toStdString();
    return false;
}

} // namespace

CTraceWindow::CTraceWindow(COperator& op_, CTraceRecorder* recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), op(op_) {
    setObjectName(QStringLiteral("traceWindow"));
    setWindowTitle(QString::fromLatin1(kTraceWindowTitle));
    resize(900, 420);

    errorsOnly = new QCheckBox(QStringLiteral("&Errors only"), this);
    errorsOnly->setObjectName(QStringLiteral("errorsOnly"));
    pause = new QPushButton(QStringLiteral("&Pause"), this);
    pause->setObjectName(QStringLiteral("pause"));
    pause->setCheckable(true);
    clear = new QPushButton(QStringLiteral("C&lear"), this);
    clear->setObjectName(QStringLiteral("clear"));
    copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("copy"));
    saveText = new QPushButton(QStringLiteral("Save as &Text..."), this);
    saveText->setObjectName(QStringLiteral("saveText"));
    saveScript = new QPushButton(QStringLiteral("Save as &SCPI Script..."), this);
    saveScript->setObjectName(QStringLiteral("saveScript"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(errorsOnly);
    buttons->addStretch(1);
    for (QPushButton* button : {pause, clear, copy, saveText, saveScript})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);

    // The buttons exist by now, so Paused() works without a recorder too.
    if (!recorder) {
        note = new QLabel(QString::fromLatin1(kTraceEmulationNote), this);
        note->setObjectName(QStringLiteral("emulationNote"));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        layout->addWidget(note, 1);
        for (QWidget* w :
             std::initializer_list<QWidget*>{errorsOnly, pause, clear, copy, saveText, saveScript})
            w->setEnabled(false);
        return;
    }

    model = new CTraceModel(*recorder, this);
    view = new QTreeView(this);
    view->setObjectName(QStringLiteral("calls"));
    view->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them instead of measuring each in a long
    // trace.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setModel(model);
    view->header()->setStretchLastSection(true);
    view->setColumnWidth(CTraceModel::Time, 96);
    view->setColumnWidth(CTraceModel::Duration, 80);
    view->setColumnWidth(CTraceModel::Operation, 150);
    view->setColumnWidth(CTraceModel::Sent, 200);
    view->setColumnWidth(CTraceModel::Received, 150);
    view->setColumnWidth(CTraceModel::Status, 150);
    layout->addWidget(view, 1);

    // An error row reads across the whole width under its call.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { SpanErrorRows(first, last); });
    // A reset makes the view forget its spans. The view connected its own handler in setModel
    // above, so it resets first and the spans set here last. An empty table gives the range 0 to
    // -1, which does nothing.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { SpanErrorRows(0, model->rowCount() - 1); });

    connect(errorsOnly, &QCheckBox::toggled, this, [this](bool on) { model->SetErrorsOnly(on); });
    connect(pause, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
    connect(clear, &QPushButton::clicked, this, [this] { model->Clear(); });
    connect(copy, &QPushButton::clicked, this, &CTraceWindow::CopySelection);
    connect(saveText, &QPushButton::clicked, this,
            [this] { SaveChosen(&CTraceWindow::SaveAsText); });
    connect(saveScript, &QPushButton::clicked, this,
            [this] { SaveChosen(&CTraceWindow::SaveAsScript); });

    // Only set up here; showEvent starts the timer.
    refreshTimer.setInterval(kRefreshMs);
    connect(&refreshTimer, &QTimer::timeout, this, &CTraceWindow::Refresh);
    // Comes after the connections, so error rows that are already recorded get their span.
    Refresh();
}

CTraceWindow::~CTraceWindow() = default;

void CTraceWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (model && !Paused()) {
        // Nothing is pulled while the window is hidden, so it catches up at once instead of
        // waiting for the first tick.
        Refresh();
        refreshTimer.start();
    }
}

void CTraceWindow::hideEvent(QHideEvent* event) {
    refreshTimer.stop();
    QWidget::hideEvent(event);
}

void CTraceWindow::SpanErrorRows(int first, int last) {
    for (int row = first; row <= last; ++row) {
        if (model->IsErrorRow(row))
            view->setFirstColumnSpanned(row, QModelIndex(), true);
    }
}

void CTraceWindow::Refresh() {
    if (!model || Paused())
        return;
    QScrollBar* bar = view->verticalScrollBar();
    // Read before Update, because added rows raise the maximum and the bar would no longer count
    // as at the end. A list too short to scroll counts as at the end.
    const bool atEnd = bar->value() == bar->maximum();
    model->Update();
    // The newest call stays in sight unless the operator scrolled away.
    if (atEnd)
        view->scrollToBottom();
}

// Serves both the button and a call from code. In the second case setChecked runs this method once
// more through `toggled`, and the outer call then repeats the same steps, which does no harm.
void CTraceWindow::SetPaused(bool paused) {
    if (pause->isChecked() != paused)
        pause->setChecked(paused); // comes back here through toggled
    if (!model)
        return;
    if (paused) {
        refreshTimer.stop();
    } else {
        // Refresh does nothing while paused, so the button has to be up by this point.
        Refresh();
        // When resumed while hidden, the timer is left to showEvent.
        if (isVisible())
            refreshTimer.start();
    }
}

bool CTraceWindow::Paused() const {
    return pause->isChecked();
}

void CTraceWindow::CopySelection() {
    if (!model)
        return;
    QModelIndexList selected = view->selectionModel()->selectedRows();
    // The selection model lists rows in the order of selection, not of the table, so they are
    // sorted to copy calls in sequence.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : selected)
        lines << model->RowText(index.row());
    // With nothing selected the clipboard keeps what it holds.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Writes the rows as the table has them: the errors-only filter applies, and calls made since a
// pause are absent. Without a model the file comes out empty.
bool CTraceWindow::SaveAsText(const std::string& path, std::string* error) {
    QStringList lines;
    if (model) {
        for (int row = 0; row < model->rowCount(); ++row)
            lines << model->RowText(row);
    }
    return WriteLines(path, lines, error);
}

bool CTraceWindow::SaveAsScript(const std::string& path, std::string* error) {
    return WriteLines(path, model ? model->ScriptLines() : QStringList(), error);
}

// Both save buttons come through here and differ only in the member function passed as `save`. An
// empty path ends it without a message.
void CTraceWindow::SaveChosen(bool (CTraceWindow::*save)(const std::string&, std::string*)) {
    const std::string path = op.ChooseFileToSave();
    if (path.empty())
        return;
    std::string error;
    if (!(this->*save)(path, &error))
        op.ShowMessage("Unable to write " + path + ": " + error);
}
