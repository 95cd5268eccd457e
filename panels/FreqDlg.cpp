/*
 * Runs the frequency panel: it builds the controls, fills them from the instrument and sends back
 * what the operator enters. The Update steps query the instrument and show the answer, and the On
 * slots hand their work to Act together with the steps that read the results back. Start, stop,
 * center and span share one path through the sweep table, which ConnectActions has to fill before
 * the first refresh. ShowLayout picks the visible controls from the mode, pair, function and
 * reference in Settings(). Actions that send a new value to a running signal stop it first and
 * restart it afterwards.
 */
#include "panels/FreqDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <initializer_list>

#include "controls/ComboChoice.h"
#include "controls/ComboItems.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "instrument/AppState.h"
#include "panels/FreqLimits.h"
#include "framework/PanelLayout.h"
#include "framework/PanelOps.h"

// The mode comes from the settings record, not from a query, so the steps that skip their work in
// other modes go by the mode last stored there.
bool CFreqDlg::InMode(FrequencyMode mode) const {
    return Settings().frequencyMode == mode;
}

CFreqDlg::CFreqDlg(QWidget* frameArea, CPanel& ownerPanel) : CBottomRowDlg(frameArea, ownerPanel) {
    // Until the instrument says otherwise, the FSK frequencies are the ones
    // the settings record knows, and an external reference runs at the
    // frequency the panel sends when it chooses one.
    fskFrequency1 = Settings().fskFrequency1;
    fskFrequency2 = Settings().fskFrequency2;
    externalFrequency = kDefaultExternalReference;
    // OutputLimit turns this reference into the upper bound of an FSK entry. It starts out equal
    // to the external frequency.
    fskReference = externalFrequency;

    // The order is fixed: ConnectActions copies the control pointers into the sweep table, so the
    // controls must exist by then, and RefreshAll works through both the controls and the table.
    PlaceControls();
    ConnectActions();
    DeclareRefreshes();
    // This range from 1e-6 to 60e6 Hz holds until UpdateLimits puts the instrument's own in its
    // place. With the DC function UpdateLimits returns at once, and the range set here stays.
    for (CValueButton* b : {startButton, stopButton, centerButton, spanButton})
        b->SetRealRange(1e-6, 60e6);
    sweepTimeButton->SetRealRange(0, 100);
    // UpdateLimits does not touch this button, so an entry stays bounded by 1 and 42949672 Hz
    // whatever the instrument reports for the sweep.
    externalButton->SetRealRange(1, 42949672);
    ShowComboIndex(fskSource, 0);
    SelectComboCode(editMode, Settings().sweepPairMode);
    SelectComboCode(source, Settings().referenceSource);
    show();
    RefreshAll();
    // UpdateLimits has no guarded block, so it is run as a step of Act with an empty action
    // instead of being called directly.
    Act({&CFreqDlg::UpdateLimits}, {}, [] {});
}

void CFreqDlg::PlaceControls() {
    CFreqDlg& d = *this;
    auto label = [&d](const char* text, Qt::Alignment align, int x, int y, int width, int height) {
        return PanelLabel(d, text, align, x, y, width, height);
    };
    auto combo = [&d](int x, int y, int width, int listHeight) {
        return PanelDropDown(d, x, y, width, listHeight);
    };
    auto value = [&d](int x, int y, int width, int height) {
        return PlaceControl(d, CValueButton::CreateSunken(&d), x, y, width, height);
    };

    // Children made later lie on top, so each box comes before its contents.
    titleBox = PanelTitleBar(d, tr("Frequency Panel"), 8, 6, 164, 14);
    bodyBox = PanelRaisedBox(d, 8, 20, 164, 138);

    editModeLabel = label("Freq Edit Mode:", Qt::AlignRight, 16, 27, 55, 8);
    editMode = combo(80, 24, 68, 73);
    // A drop-down with an edit field that shows the chosen pair; typing adds
    // no item.
    editMode->setEditable(true);
    editMode->setInsertPolicy(QComboBox::NoInsert);
    editMode->lineEdit()->setReadOnly(true);
    // The items are given as text only, and ComboItemCode later turns an index back into a
    // SweepPairMode. Moving an item here would change the mode that a choice stands for.
    AddComboItems(editMode, {"Start / Stop", "Start / Center", "Start / Span", "Center / Span",
                             "Center / Stop", "Stop / Span"});
    startLabel = label("Start Freq:", Qt::AlignRight, 16, 41, 55, 8);
    startButton = value(79, 39, 40, 13);
    startButton->SetSetting(tr("Start Freq"), QStringLiteral("Hz"));
    // The FSK controls lie on the same two rows as start and stop, a unit or so apart at most for
    // the buttons. Separate layout flags in ShowLayout decide which of them are seen, so a change
    // of place here has to be checked for both sets.
    fsk1Label = label("Frequency #1:", Qt::AlignRight, 22, 42, 49, 8);
    fsk1Button = value(79, 38, 40, 13);
    fsk1Button->SetSetting(tr("Frequency #1"), QStringLiteral("Hz"));
    firstRowHz = label("Hz", Qt::AlignLeft, 124, 40, 16, 8);
    stopLabel = label("Stop Freq:", Qt::AlignRight, 16, 56, 55, 8);
    stopButton = value(79, 54, 40, 13);
    stopButton->SetSetting(tr("Stop Freq"), QStringLiteral("Hz"));
    fsk2Label = label("Frequency #2:", Qt::AlignRight, 22, 56, 49, 8);
    fsk2Button = value(79, 54, 40, 13);
    fsk2Button->SetSetting(tr("Frequency #2"), QStringLiteral("Hz"));
    secondRowHz = label("Hz", Qt::AlignLeft, 124, 56, 16, 8);
    spacingToggle =
        PlaceControl(d, new CToggleButton(tr("Log"), tr("Linear"), this), 138, 59, 28, 14);
    centerLabel = label("Center Freq:", Qt::AlignRight, 13, 71, 58, 10);
    centerButton = value(79, 68, 40, 13);
    centerButton->SetSetting(tr("Center Freq"), QStringLiteral("Hz"));
    centerHz = label("Hz", Qt::AlignLeft, 124, 70, 16, 8);
    spanLabel = label("Freq Span:", Qt::AlignRight, 29, 84, 42, 8);
    spanButton = value(79, 83, 40, 13);
    spanButton->SetSetting(tr("Freq Span"), QStringLiteral("Hz"));
    spanHz = label("Hz", Qt::AlignLeft, 124, 85, 16, 8);
    rangeLabel = label("Freq Range:", Qt::AlignRight, 28, 101, 43, 8);
    rangeToggle = PlaceControl(d, new CToggleButton(tr("Low"), tr("High"), this), 79, 98, 40, 14);
    sourceLabel = label("Freq Source:", Qt::AlignRight, 18, 116, 53, 8);
    source = combo(79, 114, 62, 51);
    // As with the edit modes, the position of an item decides the ReferenceSource it selects, so
    // the order matters.
    AddComboItems(source, {"INT 1", "INT 2", "EXTERNAL", "CLK 10", "ECL TRIG 0", "ECL TRIG 1"});
    externalLabel = label("External Freq:", Qt::AlignRight, 20, 131, 51, 8);
    externalButton = value(79, 128, 41, 13);
    externalButton->SetSetting(tr("External Freq"), QStringLiteral("Hz"));
    fskSourceLabel = label("FSK Key Src:", Qt::AlignRight, 19, 145, 52, 8);
    fskSource = combo(79, 143, 62, 42);
    AddComboItems(fskSource,
                  {"External", "TTL Trigger 0", "TTL Trigger 1", "TTL Trigger 2", "TTL Trigger 3",
                   "TTL Trigger 4", "TTL Trigger 5", "TTL Trigger 6", "TTL Trigger 7"});
    // The sweep time shares its row with the FSK key source above. Each has its own flag in the
    // layout.
    sweepTimeLabel = label("Sweep Time:", Qt::AlignRight, 27, 144, 44, 8);
    sweepTimeButton = value(79, 143, 41, 12);
    sweepTimeButton->SetSetting(tr("Sweep Time"), QStringLiteral("s"));
    // INIT need not send the FSK frequencies from here, because EditFskFrequency sends both as
    // soon as one is entered.
    BuildBottomRow(kFrequencyBottomRow, {.initiateSendsFsk = false});
}

void CFreqDlg::ConnectActions() {
    rangeToggle->SetValueMap(&rangeMap);
    spacingToggle->SetValueMap(&spacingMap);

    // Each entry ties a button and its label to the member that holds the value and to the
    // instrument's get, set and limits calls. UpdateSweepFrequency, EditSweepFrequency and
    // UpdateSourceAndLimits take everything from the entry, so a wrong pointer here would show or
    // send one frequency as another.
    sweep[kStart] = {startButton,
                     startLabel,
                     &start,
                     &CInstrument::GetFrequencyStart,
                     &CInstrument::SetFrequencyStart,
                     &CInstrument::GetFrequencyStartLimits};
    sweep[kStop] = {stopButton,
                    stopLabel,
                    &stop,
                    &CInstrument::GetFrequencyStop,
                    &CInstrument::SetFrequencyStop,
                    &CInstrument::GetFrequencyStopLimits};
    sweep[kCenter] = {centerButton,
                      centerLabel,
                      &center,
                      &CInstrument::GetFrequencyCenter,
                      &CInstrument::SetFrequencyCenter,
                      &CInstrument::GetFrequencyCenterLimits};
    sweep[kSpan] = {spanButton,
                    spanLabel,
                    &span,
                    &CInstrument::GetFrequencySpan,
                    &CInstrument::SetFrequencySpan,
                    &CInstrument::GetFrequencySpanLimits};

    // The operator's choices only, and only those that change the item shown.
    ConnectChoice(editMode, this, &CFreqDlg::OnEditMode);
    ConnectChoice(source, this, &CFreqDlg::OnSource);
    ConnectChoice(fskSource, this, &CFreqDlg::OnFskSource);
    connect(startButton, &QAbstractButton::clicked, this, &CFreqDlg::OnStart);
    connect(stopButton, &QAbstractButton::clicked, this, &CFreqDlg::OnStop);
    connect(centerButton, &QAbstractButton::clicked, this, &CFreqDlg::OnCenter);
    connect(spanButton, &QAbstractButton::clicked, this, &CFreqDlg::OnSpan);
    connect(externalButton, &QAbstractButton::clicked, this, &CFreqDlg::OnExternalFrequency);
    connect(fsk1Button, &QAbstractButton::clicked, this, &CFreqDlg::OnFskFrequency1);
    connect(fsk2Button, &QAbstractButton::clicked, this, &CFreqDlg::OnFskFrequency2);
    connect(sweepTimeButton, &QAbstractButton::clicked, this, &CFreqDlg::OnSweepTime);
    connect(rangeToggle, &QAbstractButton::clicked, this, &CFreqDlg::OnFrequencyRange);
    connect(spacingToggle, &QAbstractButton::clicked, this, &CFreqDlg::OnSpacing);
}

// Pairs each control with the steps that read it back. The last list names state that the
// control's action or its refresh writes, so a new member written there belongs in the list too.
void CFreqDlg::DeclareRefreshes() {
    InstrumentSettings& settings = Settings();
    Refreshes(editMode, {&CFreqDlg::ApplyLayout}, {settings.sweepPairMode});
    Refreshes(startButton, {&CFreqDlg::UpdateLimits, &CFreqDlg::UpdateStart}, {start});
    Refreshes(stopButton, {&CFreqDlg::UpdateLimits, &CFreqDlg::UpdateStop}, {stop});
    Refreshes(centerButton, {&CFreqDlg::UpdateLimits, &CFreqDlg::UpdateCenter}, {center});
    Refreshes(spanButton, {&CFreqDlg::UpdateLimits, &CFreqDlg::UpdateSpan}, {span});
    Refreshes(fsk1Button, {&CFreqDlg::UpdateFskFrequencies},
              {fskFrequency1, settings.fskFrequency1, settings.fskFrequenciesKnown, fskReference});
    Refreshes(fsk2Button, {&CFreqDlg::UpdateFskFrequencies},
              {fskFrequency2, settings.fskFrequency2, settings.fskFrequenciesKnown, fskReference});
    Refreshes(spacingToggle, {&CFreqDlg::UpdateSpacing}, {spacing});
    Refreshes(rangeToggle, {&CFreqDlg::UpdateFrequencyRange}, {rangeCode});
    Refreshes(source, {&CFreqDlg::UpdateSource}, {settings.referenceSource});
    Refreshes(externalButton, {&CFreqDlg::UpdateExternalFrequency},
              {externalFrequency, fskReference, externalEntered});
    Refreshes(fskSource, {&CFreqDlg::UpdateFskSource}, {fskSourceCode, settings.fskSource});
    // No state is named because the sweep time has no copy in a member: UpdateSweepTime puts the
    // reading straight on the button.
    Refreshes(sweepTimeButton, {&CFreqDlg::UpdateLimits, &CFreqDlg::UpdateSweepTime});
}

// Kept apart from ShowLayout because UpdateSource and OnSource change only this part of the layout
// when the reference changes.
void CFreqDlg::ShowExternalFrequency(bool shown) {
    SetShown({externalButton, externalLabel}, shown);
}

// Changes visibility only and sends nothing. The decision rests wholly on Settings(), so a new
// mode, pair, function or source has to be stored there before this is called.
void CFreqDlg::ShowLayout() {
    const InstrumentSettings& s = Settings();
    const FreqLayout layout =
        ComputeFreqLayout(s.frequencyMode, s.sweepPairMode, s.functionCode, s.referenceSource);
    SetShown({editMode, editModeLabel}, layout.editMode);
    SetShown({startButton, startLabel}, layout.start);
    SetShown({stopButton, stopLabel}, layout.stop);
    SetShown({centerButton, centerLabel, centerHz}, layout.center);
    SetShown({spanButton, spanLabel, spanHz}, layout.span);
    SetShown({fsk1Button, fsk1Label, fsk2Button, fsk2Label, fskSource, fskSourceLabel}, layout.fsk);
    SetShown({firstRowHz}, layout.firstRowHz);
    SetShown({secondRowHz}, layout.secondRowHz);
    SetShown({spacingToggle}, layout.spacing);
    SetShown({sweepTimeButton, sweepTimeLabel}, layout.sweepTime);
    ShowExternalFrequency(layout.externalFrequency);
    SetShown({rangeToggle, rangeLabel}, layout.frequencyRange);
}

// ---- Refresh -------------------------------------------------------------

void CFreqDlg::RefreshAll() {
    // The action is empty and the steps do all the work. UpdateSourceAndLimits may send a
    // frequency that lay outside its limits, after the first four steps have already shown the old
    // one. ApplyLayout comes last and, in sweep mode, reads all four again, so the panel ends up
    // with the values as moved.
    Act({&CFreqDlg::UpdateStart, &CFreqDlg::UpdateStop, &CFreqDlg::UpdateCenter,
         &CFreqDlg::UpdateSpan, &CFreqDlg::UpdateFrequencyRange, &CFreqDlg::UpdateOutputState,
         &CFreqDlg::UpdateSourceAndLimits, &CFreqDlg::UpdateFskSource, &CFreqDlg::UpdateLimits,
         &CFreqDlg::UpdateSweepTime, &CFreqDlg::UpdateSpacing, &CFreqDlg::UpdateFskFrequencies,
         &CFreqDlg::ApplyLayout},
        {}, [] {});
}

// Each refresh step asks inside its own guarded block and shows what it
// read; after a failed query the control keeps what it showed before.

void CFreqDlg::UpdateSweepFrequency(SweepFrequency& q) {
    if (!InMode(FrequencyMode::Sweep))
        return;
    // The query writes to a local. The member and the button change only once the guarded block
    // has succeeded, so after a failure they still agree with each other.
    double value = *q.value;
    if (Guarded([this, &q, &value] { (Instr().*q.get)(&value); })) {
        *q.value = value;
        q.button->SetReal(value);
    }
}

void CFreqDlg::UpdateStart() {
    UpdateSweepFrequency(sweep[kStart]);
}

void CFreqDlg::UpdateStop() {
    UpdateSweepFrequency(sweep[kStop]);
}

void CFreqDlg::UpdateCenter() {
    UpdateSweepFrequency(sweep[kCenter]);
}

void CFreqDlg::UpdateSpan() {
    UpdateSweepFrequency(sweep[kSpan]);
}

// The read-backs after a change of the sweep: the coupled frequencies.
void CFreqDlg::UpdateSweepPair() {
    UpdateCenter();
    UpdateSpan();
    UpdateStart();
    UpdateStop();
}

void CFreqDlg::UpdateFrequencyRange() {
    // A sine has no frequency range.
    if (Settings().functionCode == FunctionCode::Sine)
        return;
    int16_t code = rangeCode;
    if (Guarded([this, &code] { Instr().GetFrequencyRange(&code); })) {
        rangeCode = code;
        ShowToggleValue(*rangeToggle, rangeCode);
    }
}

void CFreqDlg::UpdateExternalFrequency() {
    // Outside sweep mode there is no query, and externalFrequency keeps the default, the last
    // entry or the last reading.
    if (!InMode(FrequencyMode::Sweep))
        return;
    double value = externalFrequency;
    if (Guarded([this, &value] { Instr().GetReferenceExternalFrequency(&value); })) {
        externalFrequency = value;
        externalButton->SetReal(value);
    }
}

void CFreqDlg::UpdateSource() {
    InstrumentSettings& settings = Settings();
    ReferenceSource code = settings.referenceSource;
    if (Guarded([this, &code] { Instr().GetReferenceSource(&code); }))
        settings.referenceSource = code;
    // Runs after a failed query as well; the drop-down then returns to the source held in the
    // settings.
    SelectComboCode(source, settings.referenceSource);
    UpdateExternalFrequency();
    ShowExternalFrequency(UsesExternalReference(settings.referenceSource));
}

void CFreqDlg::UpdateSourceAndLimits() {
    UpdateSource();

    // The limits and the values, in the instrument's order; whatever could
    // not be read is not compared.
    struct Bounds {
        // An empty optional means that the query failed. A plain 0.0 could not be told from a
        // limit that really is 0.
        std::optional<double> minimum, maximum, value;
    };
    std::array<Bounds, 4> bounds{};
    // The limits of all four are collected before any value is read, and nothing is sent until
    // both loops are done. The comparison below therefore works on one set of readings, even after
    // the first correction has moved a coupled frequency.
    for (int i : {kStop, kStart, kCenter, kSpan}) {
        double maximum = 0.0;
        double minimum = 0.0;
        if (Guarded([this, i, &maximum, &minimum] {
                (Instr().*sweep[i].limits)(&maximum, &minimum);
            })) {
            bounds[i].maximum = maximum;
            bounds[i].minimum = minimum;
        }
    }
    for (int i : {kStop, kStart, kCenter, kSpan}) {
        double value = 0.0;
        if (Guarded([this, i, &value] { (Instr().*sweep[i].get)(&value); }))
            bounds[i].value = value;
    }

    // A frequency outside its limits comes to the nearest one, sent with the
    // signal stopped; this holds in every frequency mode.
    for (int i : {kStop, kStart, kSpan, kCenter}) {
        if (!bounds[i].value)
            continue;
        SweepFrequency& q = sweep[i];
        // The body runs once for each limit that ClampSteps returns, each time with its own stop,
        // set and restart. As an example, a stop read as 70 MHz against a maximum of 60 MHz is
        // sent again as 60 MHz, and the button shows that figure.
        for (double limit : ClampSteps(*bounds[i].value, bounds[i].minimum, bounds[i].maximum)) {
            AbortIfRunning(App());
            q.button->SetReal(limit);
            // The result is not tested, so the restart below follows even when the instrument
            // refuses the limit, and the refusal does not leave the signal stopped.
            Guarded(
                [this, &q, limit] { (Instr().*q.set)(limit, Settings().sweepPairMode, kFlag); });
            RestartIfAborted(App());
        }
    }
}

void CFreqDlg::UpdateFskSource() {
    if (!InMode(FrequencyMode::Fsk))
        return;
    // Only the FSK mode gets this far. The local keeps fskSourceCode unchanged if the query fails.
    FskSource code = fskSourceCode;
    if (Guarded([this, &code] { Instr().GetFskSource(&code); })) {
        fskSourceCode = code;
        SelectComboCode(fskSource, code);
    }
}

// No guarded block of its own: a failure here ends the caller's step.
void CFreqDlg::UpdateLimits() {
    // With DC neither the frequency ranges nor the sweep time range is asked for, and the buttons
    // keep the ones they have.
    if (Settings().functionCode == FunctionCode::Dc)
        return;
    // The present range serves as the starting value for the queries. The start button can stand
    // for all four, since they are always given the same range in this class.
    double minimum = startButton->realMinimum;
    double maximum = startButton->realMaximum;
    Instr().GetFrequencyMin(&minimum);
    Instr().GetFrequencyMax(&maximum);
    // Both ends have been read by now, so a failed query never leaves a button with one new and
    // one old end.
    for (CValueButton* b : {startButton, stopButton, centerButton, spanButton})
        b->SetRealRange(minimum, maximum);
    // The frequency buttons already have their new range here. If one of these two queries fails,
    // only the sweep time keeps its old range.
    double timeMinimum = sweepTimeButton->realMinimum;
    double timeMaximum = sweepTimeButton->realMaximum;
    Instr().GetSweepTimeMin(&timeMinimum);
    Instr().GetSweepTimeMax(&timeMaximum);
    sweepTimeButton->SetRealRange(timeMinimum, timeMaximum);
}

void CFreqDlg::UpdateSweepTime() {
    if (!InMode(FrequencyMode::Sweep))
        return;
    double value = 0.0;
    if (Guarded([this, &value] { Instr().GetSweepTime(&value); }))
        sweepTimeButton->SetReal(value);
}

void CFreqDlg::UpdateSpacing() {
    if (!InMode(FrequencyMode::Sweep))
        return;
    SweepSpacing code = spacing;
    if (Guarded([this, &code] { Instr().GetSweepSpacing(&code); })) {
        spacing = code;
        ShowToggleValue(*spacingToggle, CodeNumber(code));
    }
}

void CFreqDlg::UpdateFskFrequencies() {
    if (InMode(FrequencyMode::Fsk))
        Guarded([this] { ReadFskFrequencies(); });
}

// Checks no mode and has no guarded block, so the caller needs one. EditFskFrequency relies on
// this: a failed read ends its block before a frequency is entered or sent.
void CFreqDlg::ReadFskFrequencies() {
    double f1 = fskFrequency1;
    double f2 = fskFrequency2;
    // Both values arrive in locals first. If the call fails, the panel's copies, the settings and
    // the known flag all stay as they were, and INIT:IMMediate does not take unread values for
    // known ones.
    Instr().GetFskFrequencies(&f1, &f2);
    fskFrequency1 = f1;
    fskFrequency2 = f2;
    // What the instrument holds is what INIT:IMMediate may send again.
    Settings().fskFrequency1 = f1;
    Settings().fskFrequency2 = f2;
    Settings().fskFrequenciesKnown = true;
    fsk1Button->SetReal(f1);
    fsk2Button->SetReal(f2);
}

// The mode is selected and the layout set before the frequencies are read, so the values land on
// the controls that belong to the pair in the settings.
void CFreqDlg::ApplyLayout() {
    SelectComboCode(editMode, Settings().sweepPairMode);
    ShowLayout();
    UpdateSweepPair();
}

// ---- Operator actions ----------------------------------------------------

std::optional<double> CFreqDlg::OutputLimit(double newReference, double referenceInUse) {
    // Gives the highest output frequency under newReference, or nothing when the function has no
    // such limit. The maximum is asked for without a guarded block, so callers run this inside
    // their own.
    const FunctionCode function = Settings().functionCode;
    switch (OutputLimitKindFor(function, rangeCode)) {
    case OutputLimitKind::Formula:
        return newReference * ReferenceFraction(function);
    case OutputLimitKind::InstrumentMax: {
        double maximum = 0.0;
        Instr().GetFrequencyMax(&maximum);
        // The instrument's answer belongs to the reference it runs on now. Passing both references
        // lets the maximum be converted to one that has not been sent yet.
        return ScaledInstrumentMax(maximum, newReference, referenceInUse);
    }
    case OutputLimitKind::None:
        break;
    }
    return std::nullopt;
}

// AbortIfRunning for an action whose restart runs among its read-backs: the
// restart follows only when this check completed, so that a failed check
// never starts a signal on an old restartPending.
void CFreqDlg::StopIfRunning() {
    restartAllowed = false;
    AbortIfRunning(App());
    restartAllowed = true;
}

// The actions name this as their last read-back, so the frequencies are read while the signal is
// still stopped. When the operator cancels an entry, only the guarded lambda returns, and the
// signal that was stopped for it can still start again.
void CFreqDlg::RestartIfStopped() {
    if (restartAllowed)
        RestartIfAborted(App());
}

void CFreqDlg::EditSweepFrequency(SweepFrequency& q) {
    // All four are read back because setting one moves others. Start 1000 Hz and stop 3000 Hz make
    // a span of 2000 Hz; a new stop of 5000 Hz turns that into 4000 Hz.
    Act({&CFreqDlg::UpdateCenter, &CFreqDlg::UpdateSpan, &CFreqDlg::UpdateStart,
         &CFreqDlg::UpdateStop, &CFreqDlg::RestartIfStopped},
        {q.button}, [this, &q] {
            // These two calls stand outside the guarded block. A failure in either ends the action
            // before the operator is asked for a value, so nothing is entered against an old range
            // or while the signal could not be stopped.
            StopIfRunning();
            UpdateLimits();
            Guarded([this, &q] {
                double value = 0.0;
                if (!q.button->EditReal(value))
                    return;
                (Instr().*q.set)(value, Settings().sweepPairMode, kFlag);
            });
        });
}

void CFreqDlg::OnStart() {
    EditSweepFrequency(sweep[kStart]);
}

void CFreqDlg::OnStop() {
    EditSweepFrequency(sweep[kStop]);
}

void CFreqDlg::OnCenter() {
    EditSweepFrequency(sweep[kCenter]);
}

void CFreqDlg::OnSpan() {
    EditSweepFrequency(sweep[kSpan]);
}

void CFreqDlg::OnFrequencyRange() {
    Act({}, {rangeToggle}, [this] {
        Guarded([this] {
            const auto value = static_cast<int16_t>(rangeToggle->StateValue());
            // OutputLimit also reads rangeCode, to choose between the formula and the instrument's
            // maximum.
            rangeCode = value;
            // A failure in between leaves the signal stopped.
            AbortIfRunning(App());
            Instr().SetFrequencyRange(value, kFlag);
            RestartIfAborted(App());
        });
    });
}

void CFreqDlg::OnSpacing() {
    Act({}, {spacingToggle}, [this] {
        // Stop, set and restart share one block, so a refused spacing skips the restart. The
        // result is kept because the read-back below is needed only after a failure.
        const bool sent = Guarded([this] {
            const auto value = CodeFromNumber<SweepSpacing>(spacingToggle->StateValue());
            spacing = value;
            AbortIfRunning(App());
            Instr().SetSweepSpacing(value, kFlag);
            RestartIfAborted(App());
        });
        // A refused spacing may have left the sweep's ends elsewhere.
        if (!sent) {
            UpdateStart();
            UpdateStop();
        }
    });
}

void CFreqDlg::OnExternalFrequency() {
    Act({&CFreqDlg::UpdateCenter, &CFreqDlg::UpdateSpan, &CFreqDlg::UpdateStart,
         &CFreqDlg::UpdateStop, &CFreqDlg::UpdateLimits, &CFreqDlg::RestartIfStopped},
        {externalButton}, [this] {
            StopIfRunning();
            Guarded([this] {
                double value = 0.0;
                if (!externalButton->EditReal(value))
                    return;
                // The instrument still runs on the reference it had.
                const double referenceInUse =
                    ReferenceFrequency(Settings().referenceSource, externalFrequency);
                // The member may change only now, since the line above needed its old value. With
                // an external source going from 10 MHz to 5 MHz, referenceInUse is 10 MHz and
                // value is 5 MHz.
                externalFrequency = value;
                fskReference = value;
                externalEntered = true;
                // The stop comes down before the new reference goes out, so the sweep already fits
                // under the new limit when the instrument changes over.
                LowerStopToLimit(OutputLimit(value, referenceInUse));
                Guarded([this, value] { Instr().SetReferenceExternalFrequency(value, kFlag); });
            });
        });
}

// Brings the sweep under the limit by sending as little as possible. With a limit of 1000 Hz, a
// sweep from 500 to 3000 Hz gets only a new stop of 1000 Hz, while one from 2000 to 3000 Hz first
// gets a start of 1 Hz. A stop of exactly 1000 Hz is left alone.
void CFreqDlg::LowerStopToLimit(std::optional<double> limit) {
    // DC has no output frequency, so no limit.
    if (!limit)
        return;
    const SweepPairMode pairMode = Settings().sweepPairMode;
    double stopValue = 0.0;
    // Without a reading of the stop there is nothing to compare, and the sweep is left as it is.
    if (!Guarded([this, &stopValue] { Instr().GetFrequencyStop(&stopValue); }) ||
        !(stopValue > *limit))
        return;
    // A start above the limit too goes to 1 Hz first, so that the stop
    // never comes below the start.
    double startValue = 0.0;
    // If the start cannot be read, it is not moved, but the stop is still lowered.
    if (Guarded([this, &startValue] { Instr().GetFrequencyStart(&startValue); }) &&
        startValue > *limit) {
        startButton->SetInt(1);
        Guarded([this, pairMode] { Instr().SetFrequencyStart(1.0, pairMode, kFlag); });
    }
    stopButton->SetReal(*limit);
    Guarded([this, &limit, pairMode] { Instr().SetFrequencyStop(*limit, pairMode, kFlag); });
}

// panelCopy and settingsCopy are references to the same frequency in two places: the panel's
// member, which is sent, and the settings record, which INIT:IMMediate uses. The caller has to
// pass a pair that belongs to the button.
void CFreqDlg::EditFskFrequency(CValueButton* button, double& panelCopy, double& settingsCopy) {
    Act({&CFreqDlg::RestartIfStopped}, {button}, [this, button, &panelCopy, &settingsCopy] {
        StopIfRunning();
        const ReferenceSource sourceCode = Settings().referenceSource;
        if (!UsesExternalReference(sourceCode))
            fskReference = ReferenceFrequency(sourceCode, fskReference);
        else if (!externalEntered)
            fskReference = externalFrequency;
        Guarded([this, button, &panelCopy, &settingsCopy] {
            // The instrument runs on the reference that bounds the FSK
            // frequencies, so its own maximum needs no scaling.
            if (const std::optional<double> limit = OutputLimit(fskReference, fskReference))
                button->SetRealRange(0, *limit);
            // Sets the sweep buttons only; the FSK button keeps the range given just above. A
            // failure ends the block before the entry opens.
            UpdateLimits();
            // Both frequencies go out together: one that was never read nor
            // entered is asked for first, so that it is not overwritten.
            if (!Settings().fskFrequenciesKnown)
                ReadFskFrequencies();
            double value = 0.0;
            if (!button->EditReal(value))
                return;
            // panelCopy is one of the two members sent below, so the call carries the new value
            // together with the other frequency unchanged.
            panelCopy = value;
            settingsCopy = value;
            Settings().fskFrequenciesKnown = true;
            Instr().SetFskFrequencies(fskFrequency1, fskFrequency2, kFlag);
        });
    });
}

void CFreqDlg::OnFskFrequency1() {
    EditFskFrequency(fsk1Button, fskFrequency1, Settings().fskFrequency1);
}

void CFreqDlg::OnFskFrequency2() {
    EditFskFrequency(fsk2Button, fskFrequency2, Settings().fskFrequency2);
}

void CFreqDlg::OnSweepTime() {
    Act({&CFreqDlg::UpdateCenter, &CFreqDlg::UpdateSpan, &CFreqDlg::UpdateStart,
         &CFreqDlg::UpdateStop, &CFreqDlg::RestartIfStopped},
        {sweepTimeButton}, [this] {
            // As in EditSweepFrequency, the signal is stopped and the limits are renewed before
            // the entry opens. UpdateLimits also sets the range of the sweep time button.
            StopIfRunning();
            UpdateLimits();
            Guarded([this] {
                double value = 0.0;
                if (!sweepTimeButton->EditReal(value))
                    return;
                // If the instrument refuses the time, the block ends here and the trigger source
                // is not changed.
                Instr().SetSweepTime(value, kFlag);
                // A sweep of a set time runs on the timer.
                Instr().SetSweepTriggerSource(TriggerSource::Timer, kFlag);
            });
        });
}

void CFreqDlg::OnEditMode(int index) {
    // Nothing is sent: the next sweep frequency carries the new mode.
    Act({&CFreqDlg::UpdateCenter, &CFreqDlg::UpdateSpan, &CFreqDlg::UpdateStart,
         &CFreqDlg::UpdateStop},
        {editMode}, [this, index] {
            Guarded([this, index] {
                SweepPairMode code = SweepPairMode::StartStop;
                // An index without a code leaves the pair mode in the settings as it was; the
                // initial value of code is then not used.
                if (ComboItemCode(editMode, index, &code))
                    Settings().sweepPairMode = code;
            });
            // Stands after the guarded block because it reads the pair mode stored there. The
            // read-backs follow and fill the buttons that are now visible.
            ShowLayout();
        });
}

void CFreqDlg::OnSource(int index) {
    // The list serves both modes, since the steps check the mode themselves: in sweep mode
    // UpdateFskFrequencies does nothing, and in FSK mode the four sweep steps do nothing.
    Act({&CFreqDlg::UpdateFskFrequencies, &CFreqDlg::UpdateCenter, &CFreqDlg::UpdateSpan,
         &CFreqDlg::UpdateStart, &CFreqDlg::UpdateStop, &CFreqDlg::RestartIfStopped},
        {source, externalButton}, [this, index] {
            Guarded([this, index] {
                ReferenceSource code = ReferenceSource::Internal1;
                if (!ComboItemCode(source, index, &code))
                    return;
                // Comes after the lookup, so an item without a code does not interrupt the signal.
                StopIfRunning();
                // An external reference gets its frequency before the
                // instrument switches to it.
                if (UsesExternalReference(code)) {
                    // Choosing an external source starts from the default frequency again, even if
                    // another one had been entered before.
                    externalFrequency = kDefaultExternalReference;
                    Instr().SetReferenceExternalFrequency(kDefaultExternalReference, kFlag);
                    externalButton->SetReal(kDefaultExternalReference);
                }
                Settings().referenceSource = code;
                // In sweep mode this replaces the panel's figure with the one the instrument
                // reports, before the source itself is switched.
                UpdateExternalFrequency();
                ShowExternalFrequency(UsesExternalReference(code));
                Instr().SetReferenceSource(code, kFlag);
            });
        });
}

void CFreqDlg::OnFskSource(int index) {
    Act({&CFreqDlg::UpdateLimits, &CFreqDlg::UpdateFskFrequencies, &CFreqDlg::RestartIfStopped},
        {fskSource}, [this, index] {
            StopIfRunning();
            Guarded([this, index] {
                FskSource code = FskSource::External;
                if (!ComboItemCode(fskSource, index, &code))
                    return;
                Instr().SetFskSource(code, kFlag);
                UpdateLimits();
                // The settings take the new source only after the instrument has accepted it and
                // the limits have been read; a failure in either leaves the old one recorded.
                Settings().fskSource = code;
            });
        });
}
