/*
 * Builds a row of three buttons at positions the caller supplies and turns their clicks into
 * instrument commands. BuildBottomRow has to run first: it stores the options and creates the
 * toggle that the output methods dereference. The output state is held in a member, in the shared
 * settings and on the toggle, and the methods here keep the three in step. Each click handler
 * hands its work to Act as a body that reaches the instrument inside Guarded.
 */
#include "framework/BottomRowDlg.h"

#include <QPushButton>

#include "controls/ToggleButton.h"
#include "instrument/AppState.h"
#include "framework/PanelOps.h"
#include "instrument/CommandText.h"

void CBottomRowDlg::BuildBottomRow(const BottomRowPlaces& places, BottomRowOptions options) {
    rowOptions = options;
    auto place = [this](QWidget* w, const BottomRowPlaces::Place& p) {
        w->setGeometry(Dlu(p.x, p.y, p.width, p.height));
    };
    initiateButton = new QPushButton(tr("INIT:IMMediate"), this);
    place(initiateButton, places.initiate);
    outputToggle = new CToggleButton(tr("Output OFF"), tr("Output ON"), this);
    place(outputToggle, places.output);
    abortButton = new QPushButton(tr("Abort"), this);
    place(abortButton, places.abort);
    outputToggle->SetValueMap(&outputMap);

    connect(initiateButton, &QAbstractButton::clicked, this, &CBottomRowDlg::OnInitiate);
    connect(outputToggle, &QAbstractButton::clicked, this, &CBottomRowDlg::OnOutput);
    connect(abortButton, &QAbstractButton::clicked, this, &CBottomRowDlg::OnAbort);
    Refreshes(outputToggle, {&CBottomRowDlg::UpdateOutputState},
              {outputState, App().settings.outputState});
}

// The settings and the toggle are updated whatever Guarded returns, so after a failed query they
// take the value the member then holds.
void CBottomRowDlg::UpdateOutputState() {
    AppState& app = App();
    Guarded([&] { app.instrument->GetOutputState(&outputState); });
    app.settings.outputState = outputState;
    ShowToggleValue(*outputToggle, CodeNumber(outputState));
}

void CBottomRowDlg::StopSignal() {
    // Cleared before the abort, so a restart left pending earlier is not carried into this stop.
    App().settings.restartPending = 0;
    AbortIfRunning(App());
}

void CBottomRowDlg::RestartSignal() {
    RestartIfAborted(App());
}

void CBottomRowDlg::OnInitiate() {
    // Nothing is read back.
    Act({}, {}, [this] {
        Guarded([this] {
            CInstrument& instrument = *App().instrument;
            const InstrumentSettings& settings = App().settings;
            // With the user function selected but an empty name, the start still goes ahead,
            // without SetUserFunction.
            const bool userFunction =
                settings.functionCode == FunctionCode::User && !settings.sequenceName.empty();
            // A sequence name that would split its command stops the start
            // before its first command, not half-way.
            if (userFunction)
                CheckCommandText(instrument, settings.sequenceName);
            // FSK frequencies that were neither set nor read in this session
            // are no one's: sending them would overwrite the instrument's.
            if (rowOptions.initiateSendsFsk && settings.frequencyMode == FrequencyMode::Fsk &&
                settings.fskFrequenciesKnown)
                instrument.SetFskFrequencies(settings.fskFrequency1, settings.fskFrequency2, kFlag);
            // Contin., Fixed and Sweep (and a mode that matched no keyword)
            // start from the fixed frequency.
            if (CodeNumber(settings.frequencyMode) <= CodeNumber(FrequencyMode::Sweep))
                instrument.SetFrequencyCw(settings.fixedFrequency, kFlag);
            if (userFunction)
                instrument.SetUserFunction(settings.sequenceName.c_str(), kFlag);
            // Set before the command, so the flag stands even if Initiate fails part-way.
            App().status.runMayChange = true;
            instrument.Initiate();
            Say("Signal started");
        });
    });
}

void CBottomRowDlg::OnOutput() {
    auto body = [this] {
        Guarded([this] {
            // Without keyboard focus the click changes neither the stored state nor the
            // instrument.
            if (!outputToggle->hasFocus())
                return;
            // Member and settings take the new state before it is sent, so after a failed send
            // they hold the requested value until the toggle is re-read.
            outputState = CodeFromNumber<OnOff>(outputToggle->StateValue());
            App().settings.outputState = outputState;
            App().instrument->SetOutputState(outputState, kFlag);
        });
    };
    // Nothing is read back (after a failure the toggle is re-read).
    if (rowOptions.outputRestarts)
        Act({&CBottomRowDlg::RestartSignal}, {outputToggle}, body);
    else
        Act({}, {outputToggle}, body);
}

void CBottomRowDlg::OnAbort() {
    Act({}, {}, [this] {
        // Set outside Guarded and ahead of the abort, so it holds whatever the outcome; the
        // message needs a true result.
        App().status.runMayChange = true;
        if (Guarded([this] { App().instrument->Abort(); }))
            Say("Signal stopped");
    });
}
