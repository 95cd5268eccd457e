/*
 * Creates the three buttons at the foot of a panel and turns their clicks into instrument calls.
 * Each slot runs its calls through OperatorAction and Guarded on the instrument held by AppState.
 * The output state is kept twice, in this object and in app.settings, and UpdateOutputState and
 * OnOutput write both together. What INIT sends beforehand depends on those settings and on the
 * options the owning panel passed in.
 */
#include "panels/BottomRow.h"

#include <QPushButton>

#include "controls/ToggleButton.h"
#include "instrument/AppState.h"
#include "instrument/ReportInstrumentError.h"
#include "panels/PanelDlg.h"
#include "panels/PanelLayout.h"
#include "panels/PanelOps.h"

namespace {

constexpr int32_t kFlag = 1;

} // namespace

CBottomRow::CBottomRow(CPanelDlg& owner, const BottomRowPlaces& places, BottomRowOptions rowOptions)
    : QObject(&owner), dialog(owner), options(rowOptions) {
    auto place = [this](QWidget* w, const BottomRowPlaces::Place& p) {
        PlaceControl(dialog, w, p.x, p.y, p.width, p.height);
    };
    initiateButton = new QPushButton(tr("INIT:IMMediate"), &dialog);
    place(initiateButton, places.initiate);
    outputToggle = new CToggleButton(tr("Output OFF"), tr("Output ON"), &dialog);
    place(outputToggle, places.output);
    abortButton = new QPushButton(tr("Abort"), &dialog);
    place(abortButton, places.abort);
    // The toggle is given the address of outputMap, a member of this object, so the map has to
    // stay in place for as long as the toggle uses it.
    outputToggle->SetValueMap(&outputMap);

    connect(initiateButton, &QAbstractButton::clicked, this, &CBottomRow::OnInitiate);
    connect(outputToggle, &QAbstractButton::clicked, this, &CBottomRow::OnOutput);
    connect(abortButton, &QAbstractButton::clicked, this, &CBottomRow::OnAbort);
}

void CBottomRow::UpdateOutputState() {
    AppState& app = dialog.App();
    Guarded(*app.instrument, [&] { app.instrument->GetOutputState(&outputState); });
    app.settings.outputState = outputState;
    ShowToggleValue(*outputToggle, CodeNumber(outputState));
}

void CBottomRow::OnInitiate() {
    AppState& app = dialog.App();
    OperatorAction([&] {
        // One block holds the settings and the start, so a setting that fails ends the block
        // before Initiate is reached.
        Guarded(*app.instrument, [&] {
            CInstrument& instrument = *app.instrument;
            const InstrumentSettings& settings = app.settings;
            // FSK frequencies that nobody set or read in this session would
            // overwrite the instrument's own.
            if (options.initiateSendsFsk && settings.frequencyMode == FrequencyMode::Fsk &&
                settings.fskFrequenciesKnown)
                instrument.SetFskFrequencies(settings.fskFrequency1, settings.fskFrequency2, kFlag);
            // Contin., Fixed and Sweep (and a mode that matched no keyword)
            // start from the fixed frequency.
            if (CodeNumber(settings.frequencyMode) <= CodeNumber(FrequencyMode::Sweep))
                instrument.SetFrequencyCw(settings.fixedFrequency, kFlag);
            // A user function without a sequence name is not selected, yet Initiate still follows.
            if (settings.functionCode == FunctionCode::User && !settings.sequenceName.empty())
                instrument.SetUserFunction(settings.sequenceName.c_str(), kFlag);
            instrument.Initiate();
        });
    });
}

void CBottomRow::OnOutput() {
    AppState& app = dialog.App();
    OperatorAction([&] {
        Guarded(*app.instrument, [&] {
            if (!outputToggle->hasFocus())
                return;
            outputState = CodeFromNumber<OnOff>(outputToggle->StateValue());
            app.settings.outputState = outputState;
            app.instrument->SetOutputState(outputState, kFlag);
        });
        // A return for lack of focus ends only the guarded lambda, so this check is still reached.
        if (options.outputRestarts)
            RestartIfAborted(app);
    });
}

void CBottomRow::OnAbort() {
    AppState& app = dialog.App();
    OperatorAction([&] { Guarded(*app.instrument, [&] { app.instrument->Abort(); }); });
}
