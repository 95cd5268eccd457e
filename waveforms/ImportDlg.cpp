/*
 * Lets the operator make a waveform segment from a file or a computed shape, look at it, and send
 * it to the instrument or save it as CSV. Data passes through two stages: UpdateSource fills
 * source with the raw points and then calls UpdatePrepared, which scales, resamples and clips them
 * into prepared. The preview, the send and the export all take prepared, and its problem text,
 * when not empty, blocks the last two. A change of source must therefore enter at UpdateSource,
 * while a change of scaling, length or limit needs only UpdatePrepared. Instrument traffic runs
 * inside OperatorAction.
 */
#include "waveforms/ImportDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "instrument/AppState.h"
#include "instrument/Operator.h"
#include "lists/CatalogNames.h"
#include "lists/FieldRules.h"
#include "lists/ListCatalog.h"
#include "framework/PanelOps.h"
#include "settings/AsciiText.h"
#include "waveforms/PreviewPlot.h"
#include "waveforms/SegmentText.h"

namespace {

// The spin boxes go well past the generator's memory, so that a request too
// large is seen refused with the figure rather than silently held.
constexpr int kLargestCountTyped = 10'000'000;

// Seven significant digits without trailing zeros: 0.5 gives "0.5" and 1234567.8 gives "1234568".
QString Number(double v) {
    return QString::number(v, 'g', 7);
}

} // namespace

// BuildControls must run before UpdateSource, which reads the widgets. The signals are connected
// only after the starting values are set, so this explicit call is what produces the first
// preview.
CImportDlg::CImportDlg(QWidget* frame, AppState& application)
    : QDialog(frame, Qt::Window), app(application), op(application.op) {
    setObjectName(QStringLiteral("importWaveform"));
    setWindowTitle(tr("Import Waveform"));
    setModal(false);
    BuildControls();
    UpdateSource();
}

CImportDlg::~CImportDlg() = default;

void CImportDlg::BuildControls() {
    auto* top = new QVBoxLayout(this);

    // ---- Source
    auto* sourceBox = new QGroupBox(tr("Source"), this);
    auto* sourceGrid = new QGridLayout(sourceBox);
    fileSource = new QRadioButton(tr("&File:"), sourceBox);
    shapeSource = new QRadioButton(tr("S&hape:"), sourceBox);
    auto* sourceGroup = new QButtonGroup(this);
    sourceGroup->addButton(fileSource);
    sourceGroup->addButton(shapeSource);
    shapeSource->setChecked(true);
    pathEdit = new QLineEdit(sourceBox);
    pathEdit->setObjectName(QStringLiteral("importPath"));
    browseButton = new QPushButton(tr("&Browse..."), sourceBox);
    fileInfo = new QLabel(sourceBox);
    fileInfo->setWordWrap(true);
    columnCombo = new QComboBox(sourceBox);
    auto* columnLabel = new QLabel(tr("&Column or channel:"), sourceBox);
    columnLabel->setBuddy(columnCombo);
    sourceGrid->addWidget(fileSource, 0, 0);
    sourceGrid->addWidget(pathEdit, 0, 1, 1, 3);
    sourceGrid->addWidget(browseButton, 0, 4);
    sourceGrid->addWidget(fileInfo, 1, 1, 1, 4);
    sourceGrid->addWidget(columnLabel, 2, 1);
    sourceGrid->addWidget(columnCombo, 2, 2, 1, 3);

    shapeCombo = new QComboBox(sourceBox);
    // The enum value travels as item data, and UpdateSource reads it back from there, so the order
    // of the list can change without selecting the wrong shape.
    for (WaveShape s : kWaveShapes)
        shapeCombo->addItem(tr(WaveShapeName(s)), static_cast<int>(s));
    shapePoints = new QSpinBox(sourceBox);
    shapePoints->setRange(1, kLargestCountTyped);
    shapePoints->setValue(1000);
    shapePoints->setGroupSeparatorShown(true);
    shapeCycles = new QDoubleSpinBox(sourceBox);
    shapeCycles->setRange(0.001, 100000);
    shapeCycles->setDecimals(3);
    shapeCycles->setValue(1);
    shapeDuty = new QDoubleSpinBox(sourceBox);
    shapeDuty->setRange(0, 100);
    shapeDuty->setSuffix(QStringLiteral(" %"));
    shapeDuty->setValue(50);
    shapeSeed = new QSpinBox(sourceBox);
    // The upper end is the largest int, the most a QSpinBox holds; the lower end of 0 keeps the
    // later cast to an unsigned seed from wrapping.
    shapeSeed->setRange(0, 2147483647);
    shapeSeed->setValue(1);
    sourceGrid->addWidget(shapeSource, 3, 0);
    sourceGrid->addWidget(shapeCombo, 3, 1, 1, 2);
    // Puts the label at the given column and the field in the next one: column 3 places the field
    // in column 4. The buddy makes the label's ampersand shortcut move the focus to the field.
    auto addLabelled = [&](const QString& text, QWidget* w, int row, int column) {
        auto* label = new QLabel(text, sourceBox);
        label->setBuddy(w);
        sourceGrid->addWidget(label, row, column);
        sourceGrid->addWidget(w, row, column + 1);
    };
    addLabelled(tr("P&oints:"), shapePoints, 4, 1);
    addLabelled(tr("C&ycles:"), shapeCycles, 4, 3);
    addLabelled(tr("&Duty cycle:"), shapeDuty, 5, 1);
    addLabelled(tr("S&eed:"), shapeSeed, 5, 3);
    top->addWidget(sourceBox);

    // ---- Scaling and length, side by side
    auto* row = new QHBoxLayout;
    auto* scaleBox = new QGroupBox(tr("Scaling"), this);
    auto* scaleGrid = new QGridLayout(scaleBox);
    scaleAsIs = new QRadioButton(tr("Values as they &are"), scaleBox);
    scalePeakToPeak = new QRadioButton(tr("&Peak-to-peak:"), scaleBox);
    auto* scaleGroup = new QButtonGroup(this);
    scaleGroup->addButton(scaleAsIs);
    scaleGroup->addButton(scalePeakToPeak);
    scalePeakToPeak->setChecked(true);
    peakToPeak = new QDoubleSpinBox(scaleBox);
    peakToPeak->setRange(0, 20.48);
    peakToPeak->setDecimals(6);
    peakToPeak->setSuffix(QStringLiteral(" V"));
    peakToPeak->setValue(1);
    offset = new QDoubleSpinBox(scaleBox);
    offset->setRange(-10.24, 10.24);
    offset->setDecimals(6);
    offset->setSuffix(QStringLiteral(" V"));
    auto* offsetLabel = new QLabel(tr("Offse&t:"), scaleBox);
    offsetLabel->setBuddy(offset);
    limitLabel = new QLabel(scaleBox);
    clippedLabel = new QLabel(scaleBox);
    scaleGrid->addWidget(scaleAsIs, 0, 0, 1, 2);
    scaleGrid->addWidget(scalePeakToPeak, 1, 0);
    scaleGrid->addWidget(peakToPeak, 1, 1);
    scaleGrid->addWidget(offsetLabel, 2, 0);
    scaleGrid->addWidget(offset, 2, 1);
    scaleGrid->addWidget(limitLabel, 3, 0, 1, 2);
    scaleGrid->addWidget(clippedLabel, 4, 0, 1, 2);
    row->addWidget(scaleBox);

    auto* lengthBox = new QGroupBox(tr("Length"), this);
    auto* lengthGrid = new QGridLayout(lengthBox);
    lengthAsIs = new QRadioButton(tr("Points as they a&re"), lengthBox);
    lengthResample = new QRadioButton(tr("Resa&mple to:"), lengthBox);
    auto* lengthGroup = new QButtonGroup(this);
    lengthGroup->addButton(lengthAsIs);
    lengthGroup->addButton(lengthResample);
    lengthAsIs->setChecked(true);
    resampleCount = new QSpinBox(lengthBox);
    resampleCount->setRange(1, kLargestCountTyped);
    resampleCount->setValue(1000);
    resampleCount->setGroupSeparatorShown(true);
    lengthLabel = new QLabel(lengthBox);
    lengthLabel->setWordWrap(true);
    lengthGrid->addWidget(lengthAsIs, 0, 0, 1, 2);
    lengthGrid->addWidget(lengthResample, 1, 0);
    lengthGrid->addWidget(resampleCount, 1, 1);
    lengthGrid->addWidget(lengthLabel, 2, 0, 1, 2);
    row->addWidget(lengthBox);
    top->addLayout(row);

    // ---- Preview
    auto* previewBox = new QGroupBox(tr("Preview"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    plot = new CPreviewPlot(previewBox);
    plot->setAccessibleName(tr("Preview"));
    readout = new QLabel(tr("Wheel or drag to zoom, double-click to see all."), previewBox);
    previewLayout->addWidget(plot, 1);
    previewLayout->addWidget(readout);
    top->addWidget(previewBox, 1);

    // ---- Send
    auto* sendBox = new QGroupBox(tr("Send"), this);
    auto* sendGrid = new QGridLayout(sendBox);
    nameEdit = new QLineEdit(sendBox);
    auto* nameLabel = new QLabel(tr("Segment &name:"), sendBox);
    nameLabel->setBuddy(nameEdit);
    sendButton = new QPushButton(tr("&Send"), sendBox);
    exportButton = new QPushButton(tr("E&xport CSV..."), sendBox);
    auto* closeButton = new QPushButton(tr("Close"), sendBox);
    progress = new QProgressBar(sendBox);
    // Four steps, matching the calls of Step(1) to Step(4) in OnSend; change both together or the
    // bar does not end full.
    progress->setRange(0, 4);
    progress->setValue(0);
    progress->setVisible(false);
    statusLabel = new QLabel(sendBox);
    statusLabel->setWordWrap(true);
    sendGrid->addWidget(nameLabel, 0, 0);
    sendGrid->addWidget(nameEdit, 0, 1);
    sendGrid->addWidget(sendButton, 0, 2);
    sendGrid->addWidget(exportButton, 0, 3);
    sendGrid->addWidget(closeButton, 0, 4);
    sendGrid->addWidget(progress, 1, 0, 1, 5);
    sendGrid->addWidget(statusLabel, 2, 0, 1, 5);
    top->addWidget(sendBox);

    // Nothing here is a default button: Enter in a field does not send.
    for (QPushButton* b : {browseButton, sendButton, exportButton, closeButton}) {
        // Push buttons inside a QDialog are auto-default unless told otherwise, so without this
        // Enter in the path field would also click a button besides loading the file.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(browseButton, &QAbstractButton::clicked, this, &CImportDlg::OnBrowse);
    connect(pathEdit, &QLineEdit::returnPressed, this, [this] { LoadFile(pathEdit->text()); });
    connect(sendButton, &QAbstractButton::clicked, this, &CImportDlg::OnSend);
    connect(exportButton, &QAbstractButton::clicked, this, &CImportDlg::OnExport);
    connect(closeButton, &QAbstractButton::clicked, this, &QWidget::close);
    // The activated signal comes only from a choice by the user. UpdateSource clears and refills
    // this combo, so a signal that also reports changes made by code would call back into it.
    connect(columnCombo, &QComboBox::activated, this, [this](int index) {
        ChooseWaveformColumn(file, fileBytes, index);
        UpdateSource();
    });
    for (QRadioButton* b : {fileSource, shapeSource})
        connect(b, &QAbstractButton::toggled, this, [this](bool on) {
            // Switching an exclusive pair toggles both buttons, one off and one on; reacting only
            // to the one turned on gives a single rebuild per switch.
            if (on)
                UpdateSource();
        });
    connect(shapeCombo, &QComboBox::activated, this, [this] {
        // Picking a shape also leaves the file source. If Shape was already checked, setChecked
        // emits nothing, so the explicit UpdateSource is what applies the new shape.
        shapeSource->setChecked(true);
        UpdateSource();
    });
    for (QSpinBox* s : {shapePoints, shapeSeed})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            // With a file as the source these values do not affect the points, so nothing is
            // rebuilt; UpdateSource reads them when Shape is chosen again.
            if (shapeSource->isChecked())
                UpdateSource();
        });
    for (QDoubleSpinBox* s : {shapeCycles, shapeDuty})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] {
            if (shapeSource->isChecked())
                UpdateSource();
        });
    for (QRadioButton* b : {scaleAsIs, scalePeakToPeak, lengthAsIs, lengthResample})
        connect(b, &QAbstractButton::toggled, this, [this](bool on) {
            if (on)
                UpdatePrepared();
        });
    for (QDoubleSpinBox* s : {peakToPeak, offset})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { UpdatePrepared(); });
    connect(resampleCount, &QSpinBox::valueChanged, this, [this] { UpdatePrepared(); });
    connect(plot, &CPreviewPlot::CursorMoved, this, [this](qulonglong number, double value) {
        readout->setText(tr("Point %1 of %2: %3 V")
                             .arg(number)
                             .arg(static_cast<qulonglong>(plot->Points().size()))
                             .arg(Number(value)));
    });
    // Stands until Open calls ReadLimit. Afterwards the label shows either a figure or "not
    // known", which means that the read gave no usable limit.
    limitLabel->setText(tr("Instrument limit: not read"));
}

// Reads the limit on every opening, also when the window is already visible, so that the clipping
// follows the instrument's present settings.
void CImportDlg::Open() {
    show();
    raise();
    activateWindow();
    ReadLimit();
}

void CImportDlg::SetStatus(const QString& text) {
    statusLabel->setText(text);
}

// Finds the voltage at which points are clipped. The lambda fills a local by reference and the
// result is used right after, so this relies on OperatorAction finishing the work before it
// returns.
void CImportDlg::ReadLimit() {
    std::optional<double> read;
    OperatorAction(app, [this, &read] {
        if (!app.instrument)
            return;
        // Starts as NoMatch so that, if the query does not set it, no branch below applies and the
        // limit stays unknown.
        VoltageUnit unit = VoltageUnit::NoMatch;
        app.instrument->GetVoltageUnit(&unit);
        // Brought to a positive peak value below: 5 in volts or volts peak stays 5, while 10 in
        // volts peak-to-peak becomes 5, shown as +/-5 V.
        double most = 0;
        app.instrument->GetVoltageMax(&most);
        // Segment points are volts at the peak: a limit in another unit says
        // nothing about them.
        if (unit == VoltageUnit::Volts || unit == VoltageUnit::VoltsPeak)
            read = std::fabs(most);
        else if (unit == VoltageUnit::VoltsPeakToPeak)
            read = std::fabs(most) / 2;
    });
    // Assigned even when nothing was read, so an earlier limit does not outlive a failed read or a
    // missing instrument. The points are then prepared again, since clipping depends on it.
    limit = read;
    limitLabel->setText(limit ? tr("Instrument limit: +/-%1 V").arg(Number(*limit))
                              : tr("Instrument limit: not known"));
    UpdatePrepared();
}

// Reads the file and makes it the source. Returns false after a failure, with the message shown
// and the previous file dropped, so that its points cannot be sent under the new path.
bool CImportDlg::LoadFile(const QString& path) {
    pathEdit->setText(path);
    // If the window was on Shape, this toggles the radio button and runs UpdateSource at once with
    // the previous file; the UpdateSource call further down replaces that result.
    fileSource->setChecked(true);
    FileBytes read = ReadImportFile(path.toStdString());
    WaveformFile loaded;
    if (read.ok)
        loaded = ReadWaveformBytes(read.bytes);
    else
        loaded.error = read.error;
    if (!loaded.ok) {
        fileBytes.clear();
        file = WaveformFile{};
        UpdateSource();
        const std::string why = loaded.error;
        SetStatus(QString::fromStdString(why));
        op.ShowMessage(why);
        return false;
    }
    fileBytes = std::move(read.bytes);
    file = std::move(loaded);
    // A WAV file keeps its raw bytes, because the column combo passes them to ChooseWaveformColumn
    // when another channel is picked.
    if (file.kind != WaveformFileKind::Wav)
        fileBytes.clear(); // the table holds every column already
    SetStatus({});
    UpdateSource();
    return true;
}

void CImportDlg::OnBrowse() {
    const std::string path = op.ChooseFileToOpen();
    // An empty path means that no file was chosen, and the present source stays as it is.
    if (!path.empty())
        LoadFile(QString::fromStdString(path));
}

// Rebuilds the raw points from the selected source, brings the source controls in line with it,
// and passes on to UpdatePrepared. It must run after any change to file or to a shape setting.
void CImportDlg::UpdateSource() {
    const bool fromFile = fileSource->isChecked();
    columnCombo->clear();
    for (const std::string& c : file.choices)
        columnCombo->addItem(QString::fromStdString(c));
    columnCombo->setCurrentIndex(file.chosen);
    // With a single column there is nothing to choose, so the combo only shows it.
    columnCombo->setEnabled(file.ok && file.choices.size() > 1);
    fileInfo->setText(file.ok ? QString::fromStdString(file.description) : tr("No file read."));
    const bool shapeOn = !fromFile;
    const auto shape = static_cast<WaveShape>(shapeCombo->currentData().toInt());
    shapeDuty->setEnabled(shapeOn && shape == WaveShape::Square);
    shapeSeed->setEnabled(shapeOn && shape == WaveShape::Noise);
    if (fromFile) {
        source = file.ok ? file.points : std::vector<double>{};
    } else {
        ShapeRequest r;
        r.shape = shape;
        r.points = static_cast<std::size_t>(shapePoints->value());
        r.cycles = shapeCycles->value();
        // The field is in percent and the request takes a fraction: 50 % becomes 0.5.
        r.duty = shapeDuty->value() / 100.0;
        r.seed = static_cast<std::uint64_t>(shapeSeed->value());
        // A request the generator cannot hold is not built, only refused.
        source = r.points <= kMostSegmentPoints ? MakeShape(r) : std::vector<double>{};
        // Remembered because source is empty after a refusal: UpdatePrepared uses this count to
        // tell a shape that is too long from one without points.
        shapeRequested = r.points;
    }
    UpdatePrepared();
}

// Derives prepared from source, the scaling and length fields and the limit, then refreshes
// everything that shows it. It sets either usable points or a problem text.
void CImportDlg::UpdatePrepared() {
    PrepareRequest r;
    r.resample = lengthResample->isChecked();
    r.count = static_cast<std::size_t>(resampleCount->value());
    r.scale.toPeakToPeak = scalePeakToPeak->isChecked();
    r.scale.peakToPeak = peakToPeak->value();
    r.scale.offset = offset->value();
    r.scale.limit = limit;
    peakToPeak->setEnabled(r.scale.toPeakToPeak);
    offset->setEnabled(r.scale.toPeakToPeak);
    resampleCount->setEnabled(r.resample);
    if (!source.empty()) {
        // Starts from the untouched source each time, so repeated changes do not add up: points
        // clipped at a small peak-to-peak setting come back when it changes.
        prepared = PrepareWaveform(source, r);
    } else {
        // Resetting the whole result also removes the earlier points and clip count, which would
        // otherwise stay in the preview.
        prepared = PreparedWaveform{};
        if (fileSource->isChecked())
            prepared.problem = tr("No file read.").toStdString();
        else if (shapeRequested > kMostSegmentPoints)
            prepared.problem = SegmentLengthProblem(shapeRequested);
        else
            prepared.problem = tr("No points.").toStdString();
    }
    plot->SetPoints(prepared.points);
    // Blank without a limit, because a count of 0 would suggest that the points had been checked
    // against one.
    clippedLabel->setText(limit ? tr("Clipped at the limit: %1").arg(prepared.clipped) : QString());
    lengthLabel->setText(
        prepared.problem.empty()
            ? tr("%1 points (from %2)")
                  .arg(QString::fromStdString(GroupedCount(prepared.points.size())))
                  .arg(QString::fromStdString(GroupedCount(source.size())))
            : QString::fromStdString(prepared.problem));
    sendButton->setEnabled(prepared.problem.empty());
    exportButton->setEnabled(prepared.problem.empty());
}

void CImportDlg::Step(int done) {
    progress->setValue(done);
}

// Checks the name and the points before any command goes out, sends the segment, then reads the
// catalog back to confirm it. The bar and the status line follow the progress.
void CImportDlg::OnSend() {
    const std::string name = NameOnLeaving(nameEdit->text()).toStdString();
    // Written back so that the field shows the name exactly as it is sent.
    nameEdit->setText(QString::fromStdString(name));
    if (name.empty()) {
        op.ShowMessage(tr("Type a segment name first: nothing was sent.").toStdString());
        return;
    }
    // The name becomes part of a command, where a semicolon separates one command from the next:
    // "A;B" would be cut after the A.
    if (SplitsTheCommand(name)) {
        op.ShowMessage("A segment name cannot hold a semicolon or a control character: nothing "
                       "was sent.");
        return;
    }
    if (!prepared.problem.empty()) {
        op.ShowMessage(prepared.problem + " Nothing was sent.");
        return;
    }
    if (!app.instrument)
        return;
    // A copy, so the length, the voltages and the closing message describe the same points even if
    // prepared is rebuilt in the meantime.
    const std::vector<double> points = prepared.points;
    const auto count = static_cast<int>(points.size());
    // Both flags live outside the action and are raised as it advances, so an action that stops
    // early is reported by how far it got.
    bool sent = false;
    bool listed = false;
    progress->setValue(0);
    progress->setVisible(true);
    SetStatus(tr("Sending %1 points...").arg(QString::fromStdString(GroupedCount(points.size()))));
    OperatorAction(app, [&] {
        CInstrument& instrument = *app.instrument;
        // Selecting comes first because the next two calls carry no name and act on the selected
        // segment.
        instrument.SelectSegment(name.c_str(), kFlag);
        Step(1);
        instrument.DefineSegmentLength(count, kFlag);
        Step(2);
        const std::string text = SegmentVoltageText(points);
        instrument.SetSegmentVoltages(text.c_str(), kFlag);
        Step(3);
        // Set before the catalog is read, so trouble with that read is reported as a segment that
        // is not listed, not as one that was not sent.
        sent = true;
        const std::vector<std::string> names =
            ReadCatalog(instrument, &CInstrument::GetSegmentCatalog);
        // Only the typed name is put in upper case, so this relies on the catalog giving names in
        // upper case: "ramp" is found as "RAMP".
        listed = std::find(names.begin(), names.end(), AsciiUpper(name)) != names.end();
        Step(4);
    });
    progress->setVisible(false);
    const QString upper = QString::fromStdString(AsciiUpper(name));
    const QString n = QString::fromStdString(GroupedCount(points.size()));
    // The order of the cases matters: an unlisted name is normal for the emulation, where live is
    // 0, so that is tested before the last case, the only one that also raises a message.
    if (!sent)
        SetStatus(tr("The segment was not sent."));
    else if (listed)
        SetStatus(tr("Sent %1 points as %2; the instrument's catalog lists it.").arg(n, upper));
    else if (app.instrument && app.instrument->live == 0)
        SetStatus(
            tr("Sent %1 points as %2 to the emulation, which keeps no catalog.").arg(n, upper));
    else {
        SetStatus(
            tr("Sent %1 points, but the instrument's catalog does not list %2.").arg(n, upper));
        op.ShowMessage(tr("The instrument's catalog does not list %1 after the send.")
                           .arg(upper)
                           .toStdString());
    }
}

// Saves the prepared points, that is after resampling, scaling and clipping, so the CSV holds what
// a send would transmit rather than the raw source.
void CImportDlg::OnExport() {
    if (!prepared.problem.empty())
        return;
    const std::string path = op.ChooseFileToSave();
    if (path.empty())
        return;
    // Returns the error text, empty when the file was written.
    const std::string error = WriteExportCsv(path, prepared.points);
    if (!error.empty()) {
        op.ShowMessage(error);
        return;
    }
    // Both values go in through one arg call, so a path that itself contains "%1" is not taken for
    // a placeholder.
    SetStatus(tr("Saved %1 points to %2")
                  .arg(QString::fromStdString(GroupedCount(prepared.points.size())),
                       QString::fromStdString(path)));
}
