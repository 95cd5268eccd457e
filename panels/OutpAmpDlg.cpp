/*
 * Lets the operator set the companion amplifier's inputs and outputs, and shows what the
 * instrument reports for them. Construction places the controls, connects their actions, declares
 * which step re-reads which control, and then reads everything once. An operator's change goes
 * through Act, which takes the read-back steps, the controls changed and a body that sends the new
 * value. Shared helpers do the work for the impedance lists and the input attenuations, with
 * pointers to CInstrument's methods telling them which setting to send or query. For settings that
 * need a stopped generator, restarting is the final step in the list given to Act, after any
 * read-back.
 */
#include "panels/OutpAmpDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <optional>

#include "controls/ColorStatic.h"
#include "controls/ComboItems.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "instrument/AppState.h"
#include "controls/ComboChoice.h"
#include "framework/PanelLayout.h"
#include "framework/PanelOps.h"

// The order matters: connecting and declaring use the control pointers that PlaceControls fills
// in, and these are null until then. RefreshAll comes last because its steps write into those same
// controls.
COutpAmpDlg::COutpAmpDlg(QWidget* frameArea, CPanel& ownerPanel)
    : CBottomRowDlg(frameArea, ownerPanel) {
    PlaceControls();
    ConnectActions();
    DeclareRefreshes();
    show();
    RefreshAll();
}

void COutpAmpDlg::PlaceControls() {
    CPanelDlg& d = *this;
    // The box is a child of the dialog and does not become the parent of what it frames. All
    // positions below are therefore dialog coordinates, and moving a box does not move the
    // controls inside it.
    auto group = [&](const char* title, int x, int y, int width, int height) {
        return PlaceControl(d, new QGroupBox(tr(title), this), x, y, width, height);
    };
    titleBar = PanelTitleBar(d, tr("KVX7721 Control Panel"), 8, 5, 164, 14);
    bodyBox = PanelRaisedBox(d, 8, 20, 164, 133);
    BuildBottomRow(kCompanionBottomRow, {.outputRestarts = true});

    // Each group box comes before what it frames, so that it lies beneath.
    inputsBox = group("Configure Inputs:", 10, 22, 159, 44);
    PanelLabel(d, "Inp1 Imp:", Qt::AlignRight, 15, 36, 35, 8);
    input1Impedance = PanelDropDown(d, 54, 33, 50, 43);
    PanelLabel(d, "Atten:", Qt::AlignLeft, 106, 36, 20, 8);
    input1Attenuation = PlaceControl(d, CValueButton::CreateSunken(this), 126, 33, 20, 12);
    input1Attenuation->SetSetting(tr("Inp1 Atten"), QStringLiteral("dB"));
    PanelLabel(d, "dB", Qt::AlignLeft, 149, 36, 14, 8);
    PanelLabel(d, "Inp2 Imp:", Qt::AlignRight, 15, 49, 35, 8);
    input2Impedance = PanelDropDown(d, 54, 49, 50, 43);
    PanelLabel(d, "Atten:", Qt::AlignLeft, 106, 49, 20, 8);
    input2Attenuation = PlaceControl(d, CValueButton::CreateSunken(this), 126, 47, 20, 12);
    input2Attenuation->SetSetting(tr("Inp2 Atten"), QStringLiteral("dB"));
    PanelLabel(d, "dB", Qt::AlignLeft, 149, 49, 14, 8);

    outputsBox = group("Configure Outputs", 10, 69, 159, 78);
    // This inner frame has no title. It lies within the outputs box and sets output 2's controls
    // apart from outputs 3 and 4, which sit below its lower edge at 78 + 46 = 124.
    output2Box = group("", 15, 78, 150, 46);
    PanelLabel(d, "Out2 Imp:", Qt::AlignRight, 17, 92, 34, 8);
    output2Impedance = PanelDropDown(d, 53, 90, 45, 41);
    PanelLabel(d, "Atten:", Qt::AlignRight, 101, 92, 20, 8);
    output2Attenuation =
        PlaceControl(d, new CToggleButton(tr("0 dB."), tr("20 dB."), this), 122, 90, 34, 12);
    PanelLabel(d, "Offset:", Qt::AlignRight, 18, 109, 22, 8);
    offsetButton = PlaceControl(d, CValueButton::CreateSunken(this), 42, 107, 36, 12);
    offsetButton->SetSetting(tr("Offset"), QStringLiteral("V"));
    PanelLabel(d, "V.", Qt::AlignLeft, 81, 109, 8, 8);
    PanelLabel(d, "State:", Qt::AlignRight, 93, 109, 20, 9);
    output2State = PlaceControl(d, new CToggleButton(tr("Output OFF"), tr("Output ON"), this), 114,
                                107, 42, 12);
    PanelLabel(d, "Out3:", Qt::AlignRight, 20, 129, 21, 8);
    output3Impedance = PanelDropDown(d, 43, 128, 46, 39);
    PanelLabel(d, "Out4:", Qt::AlignRight, 93, 130, 20, 8);
    output4Impedance = PanelDropDown(d, 114, 128, 46, 38);

    // The order of the items matters, because ShowImpedance takes a list's current index as an
    // instrument code. With 75 Ohms shown, for example, the index and so the code is 1.
    for (QComboBox* input : {input1Impedance, input2Impedance})
        AddComboItems(input, {"50 Ohms", "75 Ohms", "1 MegOhm"});
    for (QComboBox* output : {output3Impedance, output4Impedance})
        AddComboItems(output, {"50 Ohms", "75 Ohms"});
    // Output 2's list is sorted: filled in the order 50, 75, 0 ohms, it shows
    // 0, 50, 75, and the index shown is the instrument's code.
    output2Impedance->addItems({tr("50 Ohms"), tr("75 Ohms"), tr("0 Ohm")});
    // The sort compares text, so "0 Ohm" comes before "50 Ohms" and "75 Ohms". The codes must be
    // attached after it: the loop gives 0 Ohm code 0, 50 Ohms code 1 and 75 Ohms code 2. Numbered
    // before the sort, 0 Ohm would have carried 2, its place in the order of filling.
    output2Impedance->model()->sort(0);
    for (int i = 0; i < output2Impedance->count(); ++i)
        output2Impedance->setItemData(i, i);

    // The edit actions set these same limits again just before they open the entry, so a change of
    // limits belongs in the constants, which serve both places.
    input1Attenuation->SetRealRange(0, kAttenuationMax);
    input2Attenuation->SetRealRange(0, kAttenuationMax);
    offsetButton->SetRealRange(kOffsetMin, kOffsetMax);
}

// List choices pass the chosen index to their handler. Button clicks pass none, so those handlers
// ask the control itself for its new state or value.
void COutpAmpDlg::ConnectActions() {
    output2Attenuation->SetValueMap(&attenuationMap);
    output2State->SetValueMap(&stateMap);

    ConnectChoice(input1Impedance, this, &COutpAmpDlg::OnInput1Impedance);
    ConnectChoice(input2Impedance, this, &COutpAmpDlg::OnInput2Impedance);
    ConnectChoice(output2Impedance, this, &COutpAmpDlg::OnOutput2Impedance);
    ConnectChoice(output3Impedance, this, &COutpAmpDlg::OnOutput3Impedance);
    ConnectChoice(output4Impedance, this, &COutpAmpDlg::OnOutput4Impedance);
    connect(input1Attenuation, &QAbstractButton::clicked, this, &COutpAmpDlg::OnInput1Attenuation);
    connect(input2Attenuation, &QAbstractButton::clicked, this, &COutpAmpDlg::OnInput2Attenuation);
    connect(offsetButton, &QAbstractButton::clicked, this, &COutpAmpDlg::OnSecondaryOffset);
    connect(output2Attenuation, &QAbstractButton::clicked, this,
            &COutpAmpDlg::OnOutput2Attenuation);
    connect(output2State, &QAbstractButton::clicked, this, &COutpAmpDlg::OnOutput2State);
}

// Each control has one step, and no cached values are named as the third argument because the
// value lives only in the control and the instrument. A new control needs an entry here and also
// its step in RefreshAll.
void COutpAmpDlg::DeclareRefreshes() {
    // What re-reads each control; the panel keeps no values of its own.
    Refreshes(input1Impedance, {&COutpAmpDlg::UpdateInput1Impedance});
    Refreshes(input2Impedance, {&COutpAmpDlg::UpdateInput2Impedance});
    Refreshes(output2Impedance, {&COutpAmpDlg::UpdateOutput2Impedance});
    Refreshes(output3Impedance, {&COutpAmpDlg::UpdateOutput3Impedance});
    Refreshes(output4Impedance, {&COutpAmpDlg::UpdateOutput4Impedance});
    Refreshes(input1Attenuation, {&COutpAmpDlg::UpdateInput1Attenuation});
    Refreshes(input2Attenuation, {&COutpAmpDlg::UpdateInput2Attenuation});
    Refreshes(output2Attenuation, {&COutpAmpDlg::UpdateOutput2Attenuation});
    Refreshes(offsetButton, {&COutpAmpDlg::UpdateSecondaryOffset});
    Refreshes(output2State, {&COutpAmpDlg::UpdateOutput2State});
}

// ---- Refresh -------------------------------------------------------------

void COutpAmpDlg::RefreshAll() {
    // The body is empty and no control is named as changed, so this call only runs the steps. The
    // last one, UpdateOutputState, belongs to the bottom row and not to the amplifier's own
    // settings.
    Act({&COutpAmpDlg::UpdateInput1Impedance, &COutpAmpDlg::UpdateInput2Impedance,
         &COutpAmpDlg::UpdateOutput2Impedance, &COutpAmpDlg::UpdateOutput3Impedance,
         &COutpAmpDlg::UpdateOutput4Impedance, &COutpAmpDlg::UpdateInput1Attenuation,
         &COutpAmpDlg::UpdateInput2Attenuation, &COutpAmpDlg::UpdateOutput2Attenuation,
         &COutpAmpDlg::UpdateSecondaryOffset, &COutpAmpDlg::UpdateOutput2State,
         &COutpAmpDlg::UpdateOutputState},
        {}, [] {});
}

// Each refresh step asks inside its own guarded block; after a failed query
// the control it feeds is left as it was.

template <class Code>
void COutpAmpDlg::ShowImpedance(QComboBox* combo, void (CInstrument::*query)(Code*)) {
    // A reply that is none of the list's values leaves the code as it was.
    Code code = CodeFromNumber<Code>(combo->currentIndex());
    // The query writes into a code that starts as the one now shown. If the list shows 75 Ohms,
    // code 1, and the reply is not recognised, code 1 is selected again and the display does not
    // change. A failed query skips the selection altogether.
    if (Guarded([&] { (Instr().*query)(&code); }))
        SelectComboCode(combo, code);
}

// The getter's parameter type fixes the template's Code, so each of these one-line steps only has
// to pair a list with its query. A mismatched pair would show one connector's impedance in
// another's list.
void COutpAmpDlg::UpdateInput1Impedance() {
    ShowImpedance(input1Impedance, &CInstrument::GetInput1Impedance);
}
void COutpAmpDlg::UpdateInput2Impedance() {
    ShowImpedance(input2Impedance, &CInstrument::GetInput2Impedance);
}
void COutpAmpDlg::UpdateOutput2Impedance() {
    ShowImpedance(output2Impedance, &CInstrument::GetOutput2Impedance);
}
void COutpAmpDlg::UpdateOutput3Impedance() {
    ShowImpedance(output3Impedance, &CInstrument::GetOutput3Impedance);
}
void COutpAmpDlg::UpdateOutput4Impedance() {
    ShowImpedance(output4Impedance, &CInstrument::GetOutput4Impedance);
}

// An attenuation is shown as the instrument reports it, unclamped.
void COutpAmpDlg::UpdateInput1Attenuation() {
    // The zero is only a starting value for the query to overwrite. It is not shown after a
    // failure, because SetInt runs only when the guarded block succeeds.
    int16_t value = 0;
    if (Guarded([&] { Instr().GetInput1Attenuation(&value); }))
        input1Attenuation->SetInt(value);
}
void COutpAmpDlg::UpdateInput2Attenuation() {
    int16_t value = 0;
    if (Guarded([&] { Instr().GetInput2Attenuation(&value); }))
        input2Attenuation->SetInt(value);
}

void COutpAmpDlg::UpdateOutput2Attenuation() {
    Attenuation value = Attenuation::Db0;
    // The toggle works with plain numbers, so the enum is turned into its code number here.
    // OnOutput2Attenuation makes the opposite conversion when it sends.
    if (Guarded([&] { Instr().GetOutput2Attenuation(&value); }))
        ShowToggleValue(*output2Attenuation, CodeNumber(value));
}

void COutpAmpDlg::UpdateSecondaryOffset() {
    double value = 0.0;
    // The value reported is shown without setting a range first; the limits matter when the
    // operator enters a new offset.
    if (Guarded([&] { Instr().GetSecondaryOffset(&value); }))
        offsetButton->SetReal(value);
}

void COutpAmpDlg::UpdateOutput2State() {
    OnOff value = OnOff::Off;
    if (Guarded([&] { Instr().GetOutput2State(&value); }))
        ShowToggleValue(*output2State, CodeNumber(value));
}

// ---- Operator actions ----------------------------------------------------
//
// Each action names its read-backs and the controls it changes (see
// CPanelDlg::Act); its body is the list of steps to send. The impedances,
// input attenuations and the offset change only while the generator is
// stopped: those actions abort a running signal first and start it again
// last.

template <class Code>
void COutpAmpDlg::ImpedanceAction(QComboBox* combo, int index,
                                  void (CInstrument::*send)(Code, int32_t),
                                  std::optional<Step> readBack) {
    // The item's code is looked up before anything is stopped or sent, so the body below only ever
    // sends a code that ComboItemCode supplied.
    Code code{};
    // An item without a code ends the action after the abort: nothing is
    // sent, read back or restarted.
    if (!ComboItemCode(combo, index, &code)) {
        Act({}, {}, [this] { AbortIfRunning(App()); });
        return;
    }
    // The body copies the code and the method pointer, so it does not depend on this function's
    // local variables.
    auto body = [this, send, code] {
        // Stopping comes before the guarded send and outside it. A send that fails therefore ends
        // only the inner block, and the restart step named below still matches this stop.
        StopSignal();
        Guarded([this, send, code] { (Instr().*send)(code, kFlag); });
    };
    // The read-back is placed before RestartSignal so that the instrument is asked while the
    // generator is still stopped. For output 3 the steps are send, UpdateOutput3Impedance,
    // RestartSignal; without a read-back only the restart follows the send.
    if (readBack)
        Act({*readBack, &COutpAmpDlg::RestartSignal}, {combo}, body);
    else
        Act({&COutpAmpDlg::RestartSignal}, {combo}, body);
}

// Input 1 alone is not read back.
void COutpAmpDlg::OnInput1Impedance(int index) {
    ImpedanceAction(input1Impedance, index, &CInstrument::SetInput1Impedance, std::nullopt);
}
// The setter and the read-back step must name the same connector, since ImpedanceAction cannot
// check that they match. The index refers to the list given as the first argument, which is where
// the code is looked up.
void COutpAmpDlg::OnInput2Impedance(int index) {
    ImpedanceAction(input2Impedance, index, &CInstrument::SetInput2Impedance,
                    &COutpAmpDlg::UpdateInput2Impedance);
}
// Output 2's list is sorted; its items carry their display index, which is
// what the instrument takes.
void COutpAmpDlg::OnOutput2Impedance(int index) {
    ImpedanceAction(output2Impedance, index, &CInstrument::SetOutput2Impedance,
                    &COutpAmpDlg::UpdateOutput2Impedance);
}
void COutpAmpDlg::OnOutput3Impedance(int index) {
    ImpedanceAction(output3Impedance, index, &CInstrument::SetOutput3Impedance,
                    &COutpAmpDlg::UpdateOutput3Impedance);
}
void COutpAmpDlg::OnOutput4Impedance(int index) {
    ImpedanceAction(output4Impedance, index, &CInstrument::SetOutput4Impedance,
                    &COutpAmpDlg::UpdateOutput4Impedance);
}

// Serves both inputs; the button, the setter and the read-back step must belong to the same one.
void COutpAmpDlg::EditAttenuation(CValueButton* button, void (CInstrument::*send)(int16_t, int32_t),
                                  Step readBack) {
    Act({readBack, &COutpAmpDlg::RestartSignal}, {button}, [this, button, send] {
        StopSignal();
        // The range is set before EditInt opens the entry, so that it applies to what the operator
        // types. Its top, 31, also means that narrowing the 32-bit entry to the setter's 16 bits
        // loses nothing.
        button->SetIntRange(0, kAttenuationMax);
        Guarded([this, button, send] {
            int32_t value = 0;
            // When EditInt returns false, the return leaves only the guarded block. Nothing is
            // sent, but the steps given to Act remain: the attenuation is read again and the
            // stopped signal is started again.
            if (!button->EditInt(value))
                return;
            (Instr().*send)(static_cast<int16_t>(value), kFlag);
        });
    });
}

void COutpAmpDlg::OnInput1Attenuation() {
    EditAttenuation(input1Attenuation, &CInstrument::SetInput1Attenuation,
                    &COutpAmpDlg::UpdateInput1Attenuation);
}
void COutpAmpDlg::OnInput2Attenuation() {
    EditAttenuation(input2Attenuation, &CInstrument::SetInput2Attenuation,
                    &COutpAmpDlg::UpdateInput2Attenuation);
}

void COutpAmpDlg::OnSecondaryOffset() {
    // Follows the same course as EditAttenuation, with a real value: stop, set the range, edit,
    // send, read back, restart.
    Act({&COutpAmpDlg::UpdateSecondaryOffset, &COutpAmpDlg::RestartSignal}, {offsetButton}, [this] {
        StopSignal();
        // The range is not symmetric: an entry of -10 lies just below the lower limit of
        // -9.999696, while +10 is itself allowed.
        offsetButton->SetRealRange(kOffsetMin, kOffsetMax);
        Guarded([this] {
            double value = 0.0;
            // An edit that yields no value sends nothing, yet the read-back and the restart still
            // follow, so the signal does not stay stopped.
            if (!offsetButton->EditReal(value))
                return;
            Instr().SetSecondaryOffset(value, kFlag);
        });
    });
}

// Output 2's attenuation and state change with the signal running.
void COutpAmpDlg::OnOutput2Attenuation() {
    // The impedance is read back as well as the attenuation, so that its list also shows what the
    // instrument reports after the change. No restart is listed because this action does not stop
    // the signal.
    Act({&COutpAmpDlg::UpdateOutput2Attenuation, &COutpAmpDlg::UpdateOutput2Impedance},
        {output2Attenuation}, [this] {
            Guarded([this] {
                // A click is acted on only while the toggle has the keyboard focus. Without it the
                // block ends before anything is sent, and the two read-backs bring the controls
                // back to the instrument's values.
                if (!output2Attenuation->hasFocus())
                    return;
                Instr().SetOutput2Attenuation(
                    CodeFromNumber<Attenuation>(output2Attenuation->StateValue()), kFlag);
            });
        });
}

// Nothing is read back.
void COutpAmpDlg::OnOutput2State() {
    // With an empty list of steps, the toggle keeps the state the click gave it until a refresh
    // runs UpdateOutput2State.
    Act({}, {output2State}, [this] {
        Guarded([this] {
            if (!output2State->hasFocus())
                return;
            // StateValue is read after the click, so it is the state now asked for, not the one
            // before it.
            Instr().SetOutput2State(CodeFromNumber<OnOff>(output2State->StateValue()), kFlag);
        });
    });
}
