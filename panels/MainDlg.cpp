/*
 * Runs the panel for the main output settings: function, frequency mode, fixed frequency,
 * amplitude, offset, polarity, filter, impedance and load. The constructor builds the controls,
 * connects them to the On... actions and declares which Update... steps re-read them. An action
 * sends the operator's choice to the instrument inside a guarded block and names the steps that
 * read the result back into the controls. Values such as the function and frequency mode pass
 * through the shared settings record, while polarity, offset and the load flag sit in the panel's
 * own members. The function has to be current before limits are read, because they depend on it.
 */
#include "panels/MainDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>
#include <initializer_list>

#include "controls/BitmapStatic.h"
#include "controls/ColorStatic.h"
#include "controls/ComboItems.h"
#include "controls/LedIndicator.h"
#include "controls/PanelColor.h"
#include "controls/StaticText.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "instrument/AppState.h"
#include "instrument/ReportInstrumentError.h"
#include "panels/MainLogos.h"
#include "framework/PanelLayout.h"
#include "framework/PanelOps.h"

namespace {

// The modes before Sweep (and a mode that matched no keyword) run at the
// fixed frequency; Sweep, List and FSK run on frequencies of their own.
bool RunsAtFixedFrequency(FrequencyMode mode) {
    // Compares code numbers, so it rests on the order of the enum: a mode added to FrequencyMode
    // counts as fixed or not purely by whether its number lies below that of Sweep.
    return CodeNumber(mode) < CodeNumber(FrequencyMode::Sweep);
}

// Square, triangle and ramp have a polarity.
bool HasPolarity(FunctionCode function) {
    return function == FunctionCode::Square || function == FunctionCode::Triangle ||
           function == FunctionCode::Ramp;
}

} // namespace

// The order matters: PlaceControls creates the widgets that the later steps dereference, and the
// actions, refresh declarations and starting ranges are in place before the first refresh runs.
CMainDlg::CMainDlg(QWidget* frameArea, CPanel& ownerPanel) : CBottomRowDlg(frameArea, ownerPanel) {
    PlaceControls();
    ConnectActions();
    DeclareRefreshes();
    // These ranges are starting values. UpdateLimits replaces them with the instrument's limits,
    // and begins each query from the range the button already has, so they also serve as the
    // fallback until a limit has been read.
    fixedFrequency->SetRealRange(1e-6, 60e6);
    amplitudeButton->SetRealRange(9.9e-37, 9.9e37);
    offsetButton->SetRealRange(-400, 400);
    ShowSlotStrip();
    show();
    RefreshPanel();
}

void CMainDlg::PlaceControls() {
    // The helpers bind this panel as the parent, so that the table of controls below gives only
    // texts, places and sizes, in dialog units.
    auto place = [this](QWidget* w, int x, int y, int width, int height) {
        return PlaceControl(*this, w, x, y, width, height);
    };
    auto label = [this](const char* text, Qt::Alignment align, int x, int y, int width,
                        int height) { return PanelLabel(*this, text, align, x, y, width, height); };
    auto combo = [this](int x, int y, int width, int listHeight) {
        return PanelDropDown(*this, x, y, width, listHeight);
    };
    const QColor white = GetPanelColor(0);
    const QColor black = GetPanelColor(1);
    const QColor lightGrey = GetPanelColor(6);

    // Children made later lie on top, so each box comes before its contents.
    headerBox = CColorStatic::CreateRaised(GetPanelColor(8), this);
    place(headerBox, 4, 5, 172, 34);
    // The logos' places are in dialog units and their pictures in pixels: a
    // picture larger than its place is scaled down whole rather than cut.
    productLogo = new CBitmapStatic(ProductLogo(), this);
    productLogo->fit = true;
    place(productLogo, 12, 9, 56, 24);
    busLogo = new CBitmapStatic(BusLogo(), this);
    busLogo->fit = true;
    place(busLogo, 129, 9, 40, 24);
    bodyBox = CColorStatic::CreateRaised(lightGrey, this);
    place(bodyBox, 4, 41, 172, 133);

    slotStrip = CColorStatic::CreateSunken(lightGrey, black, this);
    place(slotStrip, 12, 43, 157, 18);
    label("Slot:", Qt::AlignLeft, 16, 48, 16, 8);
    slotNumber = CColorStatic::CreateSunken(white, black, this);
    place(slotNumber, 32, 46, 16, 12);
    resourceText = CColorStatic::CreateSunken(white, black, this);
    resourceText->elide = Qt::ElideMiddle; // both the interface and the port show
    place(resourceText, 52, 46, 64, 12);
    label("Active", Qt::AlignHCenter, 117, 48, 24, 8);
    lamp = new CLedIndicator(QColor::fromRgb(App().activeColour), QColor(192, 192, 192), this);
    place(lamp, 148, 46, 16, 12);
    lamp->setAccessibleName(tr("Active"));
    lamp->meanings = {{kActiveColorLive, tr("live")}, {kActiveColorEmulated, tr("emulation")}};
    lamp->setAccessibleDescription(tr("link lost")); // the frame's third color

    settingsBox = CColorStatic::CreateRaised(lightGrey, this);
    place(settingsBox, 12, 63, 157, 89);
    label("Function:", Qt::AlignLeft, 22, 68, 30, 8);
    function = combo(55, 66, 44, 64);
    AddComboItems(function, {"DC", "Sine", "Square", "Triangle", "Ramp", "ARB"});
    label("Outp Z:", Qt::AlignRight, 104, 68, 26, 8);
    outputImpedance = new CToggleButton(tr("50 Ohms"), tr("75 Ohms"), this);
    place(outputImpedance, 132, 66, 33, 12);
    // A label is kept in a member when it has to hide and show with its control, as this one does
    // for DC. Labels such as "Function:" and "Amplitude:" stay on view, so their pointers are not
    // kept.
    frequencyModeLabel = label("Freq Mode:", Qt::AlignRight, 21, 82, 28, 8);
    frequencyMode = combo(55, 80, 44, 64);
    AddComboItems(frequencyMode, {"Contin.", "Fixed", "Sweep", "List", "FSK"});
    applyLoadBox = new QCheckBox(tr("Apply Load"), this);
    applyLoadBox->setLayoutDirection(Qt::RightToLeft); // the text left of the box
    place(applyLoadBox, 108, 80, 47, 10);
    fixedFrequencyLabel = label("Fixed Freq:", Qt::AlignLeft, 15, 97, 38, 8);
    fixedFrequency = CValueButton::CreateSunken(this);
    place(fixedFrequency, 55, 95, 44, 12);
    fixedFrequency->SetSetting(tr("Fixed Freq"), QStringLiteral("Hz"));
    fixedFrequencyUnit = label("Hz.", Qt::AlignLeft, 101, 97, 30, 9);
    label("Amplitude:", Qt::AlignLeft, 18, 110, 34, 8);
    amplitudeButton = CValueButton::CreateSunken(this);
    place(amplitudeButton, 55, 108, 44, 11);
    // No unit is given here, unlike for the fixed frequency and the offset, because it follows the
    // voltage unit combo. OnAmplitude supplies the current one just before each edit.
    amplitudeButton->SetSetting(tr("Amplitude"));
    voltageUnit = combo(101, 114, 47, 60);
    AddComboItems(voltageUnit, {"dBm", "Volts", "V Peak", "V P-P", "V RMS", "Watts"});
    offsetLabel = label("Offset:", Qt::AlignLeft, 30, 123, 22, 8);
    offsetButton = CValueButton::CreateSunken(this);
    place(offsetButton, 55, 121, 44, 11);
    offsetButton->SetSetting(tr("Offset"), QStringLiteral("V"));
    polarityLabel = label("Polarity:", Qt::AlignRight, 22, 136, 30, 8);
    polarityToggle = new CToggleButton(tr("Positive"), tr("Negative"), this);
    place(polarityToggle, 55, 135, 45, 12);
    label("Filter", Qt::AlignRight, 102, 138, 19, 8);
    filter = combo(123, 135, 42, 49);
    AddComboItems(filter, {"OFF", ".25 MHz.", "10 MHz."});

    BuildBottomRow(kMainBottomRow);
}

void CMainDlg::ConnectActions() {
    // The maps link the two button states to instrument code numbers. OnPolarity and
    // OnOutputImpedance turn StateValue straight into an enum code, so a map must be attached
    // before the operator can click.
    polarityToggle->SetValueMap(&polarityMap);
    outputImpedance->SetValueMap(&impedanceMap);

    // The operator's choices only, and only those that change the item shown.
    ConnectChoice(function, this, &CMainDlg::OnFunction);
    ConnectChoice(frequencyMode, this, &CMainDlg::OnFrequencyMode);
    ConnectChoice(voltageUnit, this, &CMainDlg::OnVoltageUnit);
    ConnectChoice(filter, this, &CMainDlg::OnFilter);
    connect(fixedFrequency, &QAbstractButton::clicked, this, &CMainDlg::OnFixedFrequency);
    connect(amplitudeButton, &QAbstractButton::clicked, this, &CMainDlg::OnAmplitude);
    connect(offsetButton, &QAbstractButton::clicked, this, &CMainDlg::OnOffset);
    connect(polarityToggle, &QAbstractButton::clicked, this, &CMainDlg::OnPolarity);
    connect(outputImpedance, &QAbstractButton::clicked, this, &CMainDlg::OnOutputImpedance);
    connect(applyLoadBox, &QAbstractButton::clicked, this, &CMainDlg::OnApplyLoad);
}

// Pairs each control with the steps that re-read it and the cached values those steps fill. A new
// control whose range comes from the instrument needs UpdateLimits in its list as well as its own
// step.
void CMainDlg::DeclareRefreshes() {
    InstrumentSettings& settings = Settings();
    Refreshes(function, {&CMainDlg::UpdateFunction}, {functionCode, settings.functionCode});
    Refreshes(frequencyMode, {&CMainDlg::UpdateFrequencyMode}, {settings.frequencyMode});
    Refreshes(voltageUnit, {&CMainDlg::UpdateVoltageUnit}, {settings.voltageUnit});
    // The frequency is listed before the limits on purpose. UpdateLimits compares the stored
    // frequency with the maximum and may send a lower one, so it needs the value just read and not
    // an older one.
    Refreshes(fixedFrequency, {&CMainDlg::UpdateFixedFrequency, &CMainDlg::UpdateLimits},
              {settings.fixedFrequency});
    Refreshes(amplitudeButton, {&CMainDlg::UpdateLimits, &CMainDlg::UpdateAmplitude},
              {amplitude, settings.amplitude});
    Refreshes(offsetButton, {&CMainDlg::UpdateLimits, &CMainDlg::UpdateOffset}, {offset});
    Refreshes(polarityToggle, {&CMainDlg::UpdatePolarity}, {polarity});
    Refreshes(outputImpedance, {&CMainDlg::UpdateOutputImpedance}, {settings.outputImpedance});
    Refreshes(applyLoadBox, {&CMainDlg::UpdateOutputLoad}, {applyLoad});
    Refreshes(filter, {&CMainDlg::UpdateFilter}, {settings.outputFilter});
}

void CMainDlg::ShowSlotStrip() {
    const AppState& app = App();
    // GetVxiSlot is negative unless a live instrument knows its slot.
    const int32_t slot = app.GetVxiSlot();
    // Slot 0 is a valid number and is shown as "0"; only a negative slot gives "U".
    slotNumber->SetText(slot >= 0 ? QString::number(slot) : QStringLiteral("U"));
    resourceText->SetText(QString::fromStdString(app.resourceName));
    // The read-out is upper case and may be elided; the tip is the
    // descriptor as it was opened.
    resourceText->setToolTip(app.openedDescriptor.empty()
                                 ? resourceText->Text()
                                 : QString::fromStdString(app.openedDescriptor));
}

// The value, its label and its unit go together, so hiding the button cannot leave a lone "Hz."
// behind. Callers work out the condition: a mode that runs at the fixed frequency, and a function
// other than DC.
void CMainDlg::ShowFixedFrequency(bool shown) {
    SetShown({fixedFrequency, fixedFrequencyLabel, fixedFrequencyUnit}, shown);
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing on this panel, and goes no further.
    if (!SwallowEnter(event))
        CBottomRowDlg::keyPressEvent(event);
}

// ---- Refresh -------------------------------------------------------------

void CMainDlg::RefreshAll() {
    // There is nothing to send, so the body is empty and the list of steps does the work. The
    // function comes first because the mode's visibility and the limits depend on it, and the
    // fixed frequency comes before the limits that may lower it. The amplitude is read a second
    // time after the impedance and load steps, as its reading depends on them.
    Act({&CMainDlg::UpdateFunction, &CMainDlg::UpdateFrequencyMode, &CMainDlg::UpdateVoltageUnit,
         &CMainDlg::UpdateAmplitude, &CMainDlg::UpdateOffset, &CMainDlg::UpdateFixedFrequency,
         &CMainDlg::UpdateLimits, &CMainDlg::UpdatePolarity, &CMainDlg::UpdateOutputState,
         &CMainDlg::UpdateOutputImpedance, &CMainDlg::UpdateOutputLoad, &CMainDlg::UpdateAmplitude,
         &CMainDlg::UpdateFilter},
        {}, [] {});
}

// Each refresh step asks inside its own guarded block and then shows what it
// has: after a failed query, the value shown before.

void CMainDlg::UpdateFunction() {
    Guarded([this] { Instr().GetFunction(&functionCode); });
    // The panel's copy goes into the settings record even after a failed query; it then still
    // holds the last known function, so the record, the combo and the visibility below agree with
    // each other.
    Settings().functionCode = functionCode;
    SelectComboCode(function, functionCode);
    SetShown({polarityToggle, polarityLabel}, HasPolarity(functionCode));
    if (functionCode == FunctionCode::Dc) {
        SetShown({frequencyMode, frequencyModeLabel, offsetButton, offsetLabel}, false);
        ShowFixedFrequency(false);
    } else {
        SetShown({frequencyMode, frequencyModeLabel, offsetButton, offsetLabel}, true);
        // Uses the frequency mode as last stored, which may be out of date during a full refresh.
        // UpdateFrequencyMode runs after this step there and decides the visibility again from the
        // mode it has read.
        ShowFixedFrequency(RunsAtFixedFrequency(Settings().frequencyMode));
    }
}

void CMainDlg::UpdateFrequencyMode() {
    // Starting from the stored mode means that a failed query writes the same mode back and leaves
    // the combo as it was.
    FrequencyMode mode = Settings().frequencyMode;
    Guarded([this, &mode] { Instr().GetFrequencyMode(&mode); });
    Settings().frequencyMode = mode;
    SelectComboCode(frequencyMode, mode);
    // Repeats the DC test of UpdateFunction, because either step may run without the other and DC
    // has to keep the fixed frequency hidden whatever the mode is.
    ShowFixedFrequency(RunsAtFixedFrequency(mode) && Settings().functionCode != FunctionCode::Dc);
}

void CMainDlg::UpdateVoltageUnit() {
    Guarded([this] { Instr().GetVoltageUnit(&Settings().voltageUnit); });
    SelectComboCode(voltageUnit, Settings().voltageUnit);
}

void CMainDlg::UpdateAmplitude() {
    Guarded([this] { Instr().GetVoltage(&amplitude); });
    // The amplitude has two copies, the panel's and the settings record's, and both are refreshed
    // here so that they do not drift apart.
    Settings().amplitude = amplitude;
    amplitudeButton->SetReal(amplitude);
}

void CMainDlg::UpdateOffset() {
    Guarded([this] { Instr().GetVoltageOffset(&offset); });
    offsetButton->SetReal(offset);
}

void CMainDlg::UpdateFixedFrequency() {
    Guarded([this] { Instr().GetFrequency(&Settings().fixedFrequency); });
    fixedFrequency->SetReal(Settings().fixedFrequency);
}

// No guarded block of its own: a failure here ends the caller's step.
void CMainDlg::UpdateLimits() {
    InstrumentSettings& settings = Settings();
    if (settings.functionCode != FunctionCode::Dc) {
        double minimum = fixedFrequency->realMinimum;
        double maximum = fixedFrequency->realMaximum;
        Instr().GetFrequencyMin(&minimum);
        Instr().GetFrequencyMax(&maximum);
        fixedFrequency->SetRealRange(minimum, maximum);
        // A fixed frequency above the new function's maximum comes down to
        // it; one below the minimum is left for the instrument to judge.
        if (maximum < settings.fixedFrequency) {
            // The record, the instrument and the button all take the same value. With 20 MHz
            // stored and a new maximum of 1 MHz, 1 MHz is stored, sent and shown; with 500 kHz
            // stored nothing is sent.
            settings.fixedFrequency = maximum;
            Instr().SetFrequency(maximum, kFlag);
            fixedFrequency->SetReal(maximum);
        }
    }

    double maximum = amplitudeButton->realMaximum;
    double minimum = amplitudeButton->realMinimum;
    Instr().GetVoltageMax(&maximum);
    Instr().GetVoltageMin(&minimum);
    amplitudeButton->SetRealRange(minimum, maximum);

    double offsetMaximum = offsetButton->realMaximum;
    Instr().GetVoltageOffsetMax(&offsetMaximum);
    // Small offset ranges are symmetric; the minimum is asked for only when
    // the maximum is above 0.1.
    double offsetMinimum = -offsetMaximum;
    // A maximum of 0.05 gives the range -0.05 to 0.05 without another query. A maximum of 5 starts
    // from the button's present minimum and asks the instrument for its own.
    if (offsetMaximum > 0.1) {
        offsetMinimum = offsetButton->realMinimum;
        Instr().GetVoltageOffsetMin(&offsetMinimum);
    }
    offsetButton->SetRealRange(offsetMinimum, offsetMaximum);
}

void CMainDlg::UpdatePolarity() {
    Guarded([this] { Instr().GetRampPolarity(&polarity); });
    ShowToggleValue(*polarityToggle, CodeNumber(polarity));
}

void CMainDlg::UpdateOutputImpedance() {
    Guarded([this] { Instr().GetOutputImpedance(&Settings().outputImpedance); });
    ShowToggleValue(*outputImpedance, CodeNumber(Settings().outputImpedance));
}

void CMainDlg::UpdateOutputLoad() {
    // With load compensation the load is the output impedance's, of the same
    // number.
    OutputLoad load = applyLoad ? CodeFromNumber<OutputLoad>(CodeNumber(Settings().outputImpedance))
                                : OutputLoad::Infinite;
    // The load worked out above is the fallback for a failed query: a set flag yields a finite
    // load and stays set, a clear flag yields Infinite and stays clear. This needs the number of
    // Infinite to differ from that of each impedance.
    Guarded([this, &load] { Instr().GetOutputLoad(&load); });
    applyLoad = load != OutputLoad::Infinite ? 1 : 0;
    applyLoadBox->setChecked(applyLoad != 0);
}

void CMainDlg::UpdateFilter() {
    Guarded([this] { Instr().GetOutputFilter(&Settings().outputFilter); });
    SelectComboCode(filter, Settings().outputFilter);
}

// ---- Operator actions ----------------------------------------------------
//
// Each action names its read-backs and the controls it changes (see
// CPanelDlg::Act); its body is the list of steps to send.

void CMainDlg::OnFunction(int index) {
    // A running signal stays stopped until INIT:IMMediate.
    Act({&CMainDlg::UpdateFunction, &CMainDlg::UpdateAmplitude}, {function, fixedFrequency},
        [this, index] {
            AbortIfRunning(App());
            Guarded([this, index] {
                FunctionCode code = FunctionCode::Dc;
                // The return leaves only the guarded block. An index without a code therefore
                // sends no function, and the stored function keeps its value.
                if (!ComboItemCode(function, index, &code))
                    return;
                // Both copies are set before UpdateLimits is called, because it reads the function
                // from the settings record to decide whether frequency limits apply.
                functionCode = code;
                Settings().functionCode = code;
                Instr().SetFunction(code, kFlag);
                // Called after SetFunction so that the instrument answers with the limits of the
                // new function. Asked earlier, it would give those of the old one, and the stored
                // frequency would be lowered to the wrong maximum.
                UpdateLimits();
                // Sends the frequency again under the new function. It is the stored value, or the
                // maximum if UpdateLimits has just lowered it.
                Instr().SetFrequency(Settings().fixedFrequency, kFlag);
                fixedFrequency->SetReal(Settings().fixedFrequency);
            });
        });
}

void CMainDlg::OnFrequencyMode(int index) {
    Act({&CMainDlg::UpdateFrequencyMode, &CMainDlg::UpdateFixedFrequency, &CMainDlg::UpdateLimits},
        {frequencyMode}, [this, index] {
            AbortIfRunning(App());
            Guarded([this, index] {
                FrequencyMode code = FrequencyMode::Cw;
                if (!ComboItemCode(frequencyMode, index, &code))
                    return;
                Settings().frequencyMode = code;
                // Sweep, List and FSK run on endless arm counts.
                if (!RunsAtFixedFrequency(code)) {
                    Instr().SetArmStartCountInfinite();
                    Instr().SetArmSweepCountInfinite();
                }
                ShowFixedFrequency(RunsAtFixedFrequency(code) &&
                                   Settings().functionCode != FunctionCode::Dc);
                Instr().SetFrequencyMode(code, kFlag);
            });
        });
}

// Amplitude and its limits are numbers in the chosen unit, so after a change the old ones no
// longer fit the combo. Both are read back once the new unit has been sent; no conversion is done
// here.
void CMainDlg::OnVoltageUnit(int index) {
    Act({&CMainDlg::UpdateFrequencyMode, &CMainDlg::UpdateVoltageUnit, &CMainDlg::UpdateLimits,
         &CMainDlg::UpdateAmplitude},
        {voltageUnit}, [this, index] {
            Guarded([this, index] {
                VoltageUnit code = VoltageUnit::Dbm;
                if (!ComboItemCode(voltageUnit, index, &code))
                    return;
                Settings().voltageUnit = code;
                Instr().SetVoltageUnit(code, kFlag);
            });
        });
}

void CMainDlg::OnFixedFrequency() {
    Act({&CMainDlg::UpdateFrequencyMode, &CMainDlg::UpdateFixedFrequency}, {fixedFrequency},
        [this] {
            Guarded([this] {
                double value = 0.0;
                // When the edit yields no value, nothing is stored or sent, and the frequency in
                // the settings record stays in force.
                if (!fixedFrequency->EditReal(value))
                    return;
                Settings().fixedFrequency = value;
                Instr().SetFrequency(value, kFlag);
            });
        });
}

void CMainDlg::OnAmplitude() {
    Act({&CMainDlg::UpdateLimits, &CMainDlg::UpdateAmplitude}, {amplitudeButton}, [this] {
        Guarded([this] {
            double minimum = amplitudeButton->realMinimum;
            double maximum = amplitudeButton->realMaximum;
            // The limits are asked again right before the edit, because the function, unit,
            // impedance or load may have moved them since the last refresh. The button's range is
            // set before EditReal so that the edit works with the new limits.
            Instr().GetVoltageMin(&minimum);
            Instr().GetVoltageMax(&maximum);
            amplitudeButton->SetRealRange(minimum, maximum);
            amplitudeButton->SetSetting(tr("Amplitude"), voltageUnit->currentText());
            double value = 0.0;
            if (!amplitudeButton->EditReal(value))
                return;
            amplitude = value;
            Settings().amplitude = value;
            Instr().SetVoltage(value, kFlag);
        });
    });
}

void CMainDlg::OnOffset() {
    Act({&CMainDlg::UpdateLimits, &CMainDlg::UpdateOffset}, {offsetButton}, [this] {
        // Stands outside the guarded block so that a failure to read the limits ends the step
        // before the edit opens. Like every call of UpdateLimits, it may also lower the fixed
        // frequency.
        UpdateLimits();
        Guarded([this] {
            double value = 0.0;
            if (!offsetButton->EditReal(value))
                return;
            offset = value;
            Instr().SetVoltageOffset(value, kFlag);
        });
    });
}

void CMainDlg::OnPolarity() {
    Act({}, {polarityToggle}, [this] {
        Guarded([this] {
            // A click that arrives without the button having focus is ignored. The test comes
            // before AbortIfRunning, so such a click does not interrupt the signal.
            if (!polarityToggle->hasFocus())
                return;
            // No read-back is named for this action, so the state of the button is the source of
            // the new polarity and the panel's copy is taken from it.
            const auto value = CodeFromNumber<Polarity>(polarityToggle->StateValue());
            polarity = value;
            // The polarity changes only while the generator is stopped; a
            // failure in between leaves the signal stopped.
            AbortIfRunning(App());
            Instr().SetRampPolarity(value, kFlag);
            RestartIfAborted(App());
        });
    });
}

void CMainDlg::OnOutputImpedance() {
    // The impedance changes the amplitude that the generator reports in dBm,
    // and the offset range with it: both are read back, as Apply Load does.
    Act({&CMainDlg::UpdateAmplitude, &CMainDlg::UpdateOffset}, {outputImpedance}, [this] {
        Guarded([this] {
            const auto z = CodeFromNumber<OutputImpedance>(outputImpedance->StateValue());
            // The load that matches the impedance has the same number.
            const auto matchingLoad = CodeFromNumber<OutputLoad>(CodeNumber(z));
            Settings().outputImpedance = z;
            OutputLoad load = OutputLoad::Infinite;
            // The load is asked for and not taken from the Apply Load box, so the choice below
            // rests on what the instrument has in force.
            Instr().GetOutputLoad(&load);
            // With load compensation on, the load follows the impedance.
            if (load != matchingLoad && load != OutputLoad::Infinite) {
                Instr().SetOutputImpedance(z, 0);
                Instr().SetOutputLoad(matchingLoad, kFlag);
            } else {
                Instr().SetOutputImpedance(z, kFlag);
            }
        });
    });
}

void CMainDlg::OnApplyLoad(bool checked) {
    Act({&CMainDlg::UpdateAmplitude, &CMainDlg::UpdateOffset}, {applyLoadBox}, [this, checked] {
        applyLoad = checked ? 1 : 0;
        if (checked) {
            Guarded([this] {
                OutputImpedance impedance = Settings().outputImpedance;
                // The load is built from the impedance the instrument reports, with the stored one
                // as the starting value, so the two match even if the record is out of date.
                Instr().GetOutputImpedance(&impedance);
                Instr().SetOutputLoad(CodeFromNumber<OutputLoad>(CodeNumber(impedance)), kFlag);
            });
        } else {
            Guarded([this] { Instr().SetOutputLoad(OutputLoad::Infinite, kFlag); });
        }
    });
}

void CMainDlg::OnFilter(int index) {
    Act({}, {filter}, [this, index] {
        Guarded([this, index] {
            OutputFilter code = OutputFilter::Off;
            // An index without a code ends the step here, before the stored filter or the
            // instrument is touched. As no read-back is named, the stored code is what the panel
            // goes on with.
            if (!ComboItemCode(filter, index, &code))
                return;
            Settings().outputFilter = code;
            Instr().SetOutputFilter(code, kFlag);
        });
    });
}
