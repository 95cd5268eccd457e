// The "Import Waveform" window: a waveform from a file (text table, WAV,
// Segment List point file) or a shape, scaled and resampled, previewed point
// for point, sent to the instrument as a named segment and confirmed in its
// catalog, or exported as CSV. Modeless and owned by the frame, which keeps
// one.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "waveforms/WaveformSource.h"

class COperator;
class CPreviewPlot;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
struct AppState;

class CImportDlg final : public QDialog {
    Q_OBJECT
public:
    // Asks the operator through the application state's.
    CImportDlg(QWidget* frame, AppState& app);
    ~CImportDlg() override;

    // Shows the window and reads the instrument's amplitude limit.
    void Open();

    // Reads a file as the source; a file that cannot be read is reported and
    // leaves the window without points.
    bool LoadFile(const QString& path);
    // Reads the largest amplitude the instrument takes now (one operator
    // action); the limit stays unknown when it cannot be read.
    void ReadLimit();
    // The operator's commands.
    void OnBrowse();
    void OnSend();
    void OnExport();

    // What the window would send now.
    const PreparedWaveform& Prepared() const { return prepared; }

    QRadioButton* fileSource = nullptr;
    QRadioButton* shapeSource = nullptr;
    QLineEdit* pathEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QLabel* fileInfo = nullptr;
    QComboBox* columnCombo = nullptr;
    QComboBox* shapeCombo = nullptr;
    QSpinBox* shapePoints = nullptr;
    QDoubleSpinBox* shapeCycles = nullptr;
    QDoubleSpinBox* shapeDuty = nullptr;
    QSpinBox* shapeSeed = nullptr;
    QRadioButton* scaleAsIs = nullptr;
    QRadioButton* scalePeakToPeak = nullptr;
    QDoubleSpinBox* peakToPeak = nullptr;
    QDoubleSpinBox* offset = nullptr;
    QLabel* limitLabel = nullptr;
    QLabel* clippedLabel = nullptr;
    QRadioButton* lengthAsIs = nullptr;
    QRadioButton* lengthResample = nullptr;
    QSpinBox* resampleCount = nullptr;
    QLabel* lengthLabel = nullptr;
    CPreviewPlot* plot = nullptr;
    QLabel* readout = nullptr;
    QLineEdit* nameEdit = nullptr;
    QPushButton* sendButton = nullptr;
    QPushButton* exportButton = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* statusLabel = nullptr;

private:
    void BuildControls();
    // Source points from the chosen source, then the prepared points.
    void UpdateSource();
    void UpdatePrepared();
    void SetStatus(const QString& text);
    void Step(int done);

    AppState& app;
    COperator& op;
    std::string fileBytes; // the loaded file, for another WAV channel
    WaveformFile file;
    std::vector<double> source;
    PreparedWaveform prepared;
    std::optional<double> limit;
    std::size_t shapeRequested = 0; // points asked of the shape
};
