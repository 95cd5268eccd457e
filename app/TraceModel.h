// The rows of the I/O trace window: one per recorded call (time, duration,
// operation, sent, received, status), and under a failed call one row for
// each instrument error its report read. The model keeps its own copies of
// the records it shows, taken from the recorder when Update runs on the
// user-interface thread, and formats a cell only when the view asks for it.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>

#include "instrument/TraceRecord.h"
#include "instrument/TraceRecorder.h"

class CTraceModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Duration, Operation, Sent, Received, Status, ColumnCount };

    CTraceModel(CTraceRecorder& recorder, QObject* parent = nullptr);

    // Takes what the recorder holds that is new or changed.
    void Update();
    // Shows only failed calls (with their errors).
    void SetErrorsOnly(bool on);
    // Empties the recorder and the table.
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Whether the row holds an instrument error under its failed call.
    bool IsErrorRow(int row) const;
    // The row as one line of text: the six columns tab-separated, or the
    // error's text indented under its call.
    QString RowText(int row) const;
    // The setting commands that succeeded among the calls shown, in order.
    QStringList ScriptLines() const;

private:
    struct Row {
        uint64_t sequence;
        int error; // -1: the call itself, else the index of its error
    };
    bool Shown(const TraceRecord& record) const { return !errorsOnly || record.Failed(); }
    const TraceRecord* Find(uint64_t sequence) const;
    TraceRecord* Find(uint64_t sequence);
    // The rows of one record, appended to `to`.
    void AppendRows(const TraceRecord& record, std::deque<Row>& to) const;
    void RebuildRows();
    int RowOf(uint64_t sequence) const;

    CTraceRecorder& recorder;
    std::deque<TraceRecord> records;
    std::deque<Row> rows;
    uint64_t stamp = 0;
    bool errorsOnly = false;
    // What Update takes from the recorder; its room is kept.
    TraceChanges changes;
};
