/*
 * Keeps the recorder's calls in `records` and a flat list `rows` that points to them by sequence
 * number, so a view can show calls and their errors as one table. Update asks for the changes
 * since `stamp`, drops what the recorder no longer holds, then amends or appends, announcing each
 * step to the view. Lookups are binary searches, so both lists must stay in rising order of
 * sequence. The errors-only filter decides which rows exist, while the records are kept either
 * way.
 */
#include "app/TraceModel.h"

#include <QColor>
#include <algorithm>
#include <string>

#include "instrument/TraceFormat.h"
#include "instrument/TraceRecorder.h"

namespace {

// The length is passed along, so a zero byte inside the text does not cut it short.
QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Failed calls and their errors.
const QColor kFailedColor(192, 0, 0);

} // namespace

CTraceModel::CTraceModel(CTraceRecorder& recorder_, QObject* parent)
    : QAbstractTableModel(parent), recorder(recorder_) {}

const TraceRecord* CTraceModel::Find(uint64_t sequence) const {
    const auto it =
        std::lower_bound(records.begin(), records.end(), sequence,
                         [](const TraceRecord& r, uint64_t s) { return r.sequence < s; });
    return it != records.end() && it->sequence == sequence ? &*it : nullptr;
}

TraceRecord* CTraceModel::Find(uint64_t sequence) {
    return const_cast<TraceRecord*>(std::as_const(*this).Find(sequence));
}

// Several rows can share a sequence; the search lands on the first, which is the call itself
// because AppendRows puts it ahead of its errors. -1 when the filter hides the call.
int CTraceModel::RowOf(uint64_t sequence) const {
    const auto it = std::lower_bound(rows.begin(), rows.end(), sequence,
                                     [](const Row& r, uint64_t s) { return r.sequence < s; });
    return it != rows.end() && it->sequence == sequence ? static_cast<int>(it - rows.begin()) : -1;
}

// A shown call 7 with two errors gives {7, -1}, {7, 0}, {7, 1}.
void CTraceModel::AppendRows(const TraceRecord& record, std::deque<Row>& to) const {
    if (!Shown(record))
        return;
    to.push_back({record.sequence, -1});
    for (std::size_t i = 0; i < record.errors.size(); ++i)
        to.push_back({record.sequence, static_cast<int>(i)});
}

// Sends no signals, so the caller has to enclose it in a model reset.
void CTraceModel::RebuildRows() {
    rows.clear();
    for (const TraceRecord& record : records)
        AppendRows(record, rows);
}

void CTraceModel::Update() {
    if (recorder.Stamp() == stamp)
        return;
    recorder.ChangesSince(stamp, changes);
    stamp = changes.stamp;

    // Calls pushed out of the recorder's ring, or cleared, leave the table.
    std::size_t gone = 0;
    // What left is a prefix of both lists: with oldestSequence 5, calls 3 and 4 go, along with
    // their error rows.
    while (gone < records.size() && records[gone].sequence < changes.oldestSequence)
        ++gone;
    if (gone > 0) {
        std::size_t goneRows = 0;
        while (goneRows < rows.size() && rows[goneRows].sequence < changes.oldestSequence)
            ++goneRows;
        // Calls hidden by the filter have no rows, and the model protocol has no way to announce
        // an empty range.
        if (goneRows > 0) {
            beginRemoveRows(QModelIndex(), 0, static_cast<int>(goneRows) - 1);
            rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(goneRows));
            endRemoveRows();
        }
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(gone));
    }

    // New rows are gathered here and inserted in one go at the end, so the view is told once and
    // not per call.
    std::deque<Row> added;
    for (TraceRecord& fresh : changes.records) {
        TraceRecord* mine = records.empty() || fresh.sequence > records.back().sequence
                                ? nullptr
                                : Find(fresh.sequence);
        if (!mine) {
            // A sequence that is neither known nor newer than the last is skipped, since appending
            // it would break the order the searches rely on.
            if (records.empty() || fresh.sequence > records.back().sequence) {
                AppendRows(fresh, added);
                records.push_back(std::move(fresh));
            }
            continue;
        }
        // A call already shown has been given the errors its report read.
        const std::size_t before = mine->errors.size();
        *mine = std::move(fresh);
        const int row = Shown(*mine) ? RowOf(mine->sequence) : -1;
        if (row < 0)
            continue;
        const std::size_t after = mine->errors.size();
        if (after > before) {
            // New errors go below those already listed: for a call in row 10 that had one error
            // and now has three, `at` is 12 and rows 12 to 13 are inserted.
            const int at = row + 1 + static_cast<int>(before);
            beginInsertRows(QModelIndex(), at, at + static_cast<int>(after - before) - 1);
            for (std::size_t i = before; i < after; ++i)
                rows.insert(rows.begin() + at + static_cast<int>(i - before),
                            Row{mine->sequence, static_cast<int>(i)});
            endInsertRows();
        }
        // The call's own cells may have changed even when no error was added.
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    if (!added.empty()) {
        // Taken only now, because the errors inserted above have moved the end of the table.
        const int at = static_cast<int>(rows.size());
        beginInsertRows(QModelIndex(), at, at + static_cast<int>(added.size()) - 1);
        rows.insert(rows.end(), added.begin(), added.end());
        endInsertRows();
    }
}

void CTraceModel::SetErrorsOnly(bool on) {
    if (on == errorsOnly)
        return;
    // The filter can add and remove rows anywhere, so the table is reset and rebuilt from the
    // records instead of announcing single ranges.
    beginResetModel();
    errorsOnly = on;
    RebuildRows();
    endResetModel();
}

// `stamp` is left as it is, so the next Update asks the recorder only for what changed after it.
void CTraceModel::Clear() {
    recorder.Clear();
    beginResetModel();
    records.clear();
    rows.clear();
    endResetModel();
}

int CTraceModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int CTraceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

bool CTraceModel::IsErrorRow(int row) const {
    return row >= 0 && row < static_cast<int>(rows.size()) && rows[row].error >= 0;
}

QVariant CTraceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size()))
        return {};
    const Row& row = rows[index.row()];
    const TraceRecord* record = Find(row.sequence);
    if (!record)
        return {};
    // Looked up through the call's record, so error rows take the colour of their failed call.
    if (role == Qt::ForegroundRole)
        return record->Failed() ? QVariant(kFailedColor) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (row.error >= 0) {
        // An error's text sits in the first column alone; the view lets that column span the row.
        if (index.column() != 0 || row.error >= static_cast<int>(record->errors.size()))
            return {};
        return Text(TraceErrorText(record->errors[row.error]));
    }
    switch (index.column()) {
    case Time:
        return Text(TraceTimeText(record->start));
    case Duration:
        return Text(TraceDurationText(record->duration));
    case Operation:
        return QString::fromUtf8(record->operation);
    case Sent:
        return Text(TraceSentText(*record));
    case Received:
        return Text(TraceReceivedText(*record));
    case Status:
        return Text(TraceStatusText(record->status));
    default:
        return {};
    }
}

QVariant CTraceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // In the order of the Column enum, which indexes it.
    static const char* const kTitles[ColumnCount] = {"Time", "Duration", "Operation",
                                                     "Sent", "Received", "Status"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section])
                                                 : QVariant();
}

QString CTraceModel::RowText(int row) const {
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const TraceRecord* record = Find(rows[row].sequence);
    if (!record)
        return {};
    if (rows[row].error >= 0)
        return QStringLiteral("  ") + Text(TraceErrorText(record->errors[rows[row].error]));
    std::string line;
    FormatTraceLine(*record, line);
    return Text(line);
}

QStringList CTraceModel::ScriptLines() const {
    QStringList lines;
    std::string line;
    // Goes by the rows, so the errors-only filter applies here too. Error rows are passed over,
    // and TraceScriptLine decides whether a call yields a line.
    for (const Row& row : rows) {
        if (row.error >= 0)
            continue;
        if (const TraceRecord* record = Find(row.sequence);
            record && TraceScriptLine(*record, line))
            lines << Text(line);
    }
    return lines;
}
