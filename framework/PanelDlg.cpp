#include "framework/PanelDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>

#include "controls/ControlSnapshot.h"
#include "controls/ComboChoice.h"
#include "controls/PanelColor.h"
#include "controls/TabOrder.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "framework/PanelOps.h"
#include "instrument/AppState.h"
#include "instrument/InstrumentLink.h"
#include "instrument/ReportInstrumentError.h"
#include "instrument/Status.h"

CPanelDlg::CPanelDlg(QWidget* frameArea, CPanel& ownerPanel, int widthDlu, int heightDlu)
    : QWidget(frameArea), owner(ownerPanel), dlu(DialogFont()) {
    setFont(DialogFont());
    setFixedSize(dlu.X(widthDlu), dlu.Y(heightDlu));
    move(0, 0);
    FitFrame();
    SortTabOrderWhenShown(this);
}

CPanelDlg::~CPanelDlg() = default;

AppState& CPanelDlg::App() const {
    return owner.app;
}

CInstrument& CPanelDlg::Instr() const {
    return *App().instrument;
}

InstrumentSettings& CPanelDlg::Settings() const {
    return App().settings;
}

void CRereadPanel::Refresh() {
    if (auto* shown = qobject_cast<CPanelDlg*>(dialog.data()))
        shown->RefreshPanel();
}

void CPanelDlg::Say(const std::string& text) {
    App().status.Say(text);
}

void CPanelDlg::RefreshPanel() {
    Act({}, {}, [this] {
        RefreshAll();
        App().status.runMayChange = true;
    });
}

void CPanelDlg::FitFrame() {
    QWidget* frame = window();
    QWidget* client = parentWidget();
    if (frame == this || client == nullptr)
        return;
    const QPoint topLeft = frame->pos();
    // What the frame adds around its client area. For a main window that is
    // the menu bar, whose height is taken for the new width (a narrow bar
    // wraps). Measuring frame size minus client size instead would read a
    // stale client size while the frame is still hidden and unlaid.
    QSize extra(0, 0);
    if (auto* main = qobject_cast<QMainWindow*>(frame); main && client == main->centralWidget()) {
        if (QWidget* menu = main->menuWidget(); menu && !menu->isHidden()) {
            // The same measure the main window's layout applies.
            int h = menu->heightForWidth(qMax(width(), menu->minimumWidth()));
            if (h < 0)
                h = menu->sizeHint().height();
            extra.setHeight(qBound(menu->minimumHeight(), h, menu->maximumHeight()));
        }
        // The status line below the panel, when the frame has one (looked
        // up, not asked for: statusBar() would make one).
        if (auto* line = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
            line && !line->isHidden())
            extra.setHeight(extra.height() + line->sizeHint().height());
    } else if (client != frame) {
        extra = frame->size() - client->size();
    }
    if (client != frame)
        client->setFixedSize(size());
    frame->setFixedSize(size() + extra);
    frame->move(topLeft);
}

// ---- Operator actions ----------------------------------------------------

namespace {

// Statuses that say the instrument did not answer at all, rather than that
// it answered with an error: asking it again would only wait again.
bool NotAnswering(int32_t status) {
    return status == kStatusTimeout || status == kStatusIo || status == kStatusConnectionLost;
}

// A failure that is not reported still takes its entries out of the
// instrument's error queue, so that they are not blamed on a later command.
void DiscardInstrumentError(CInstrument& instrument, int32_t status) {
    if (status != kStatusInstrumentReportsError)
        return;
    constexpr int kMaxEntries = 100; // a peer that never reports an empty queue
    for (int i = 0; i < kMaxEntries; ++i) {
        int32_t code = 0;
        if (instrument.ErrorQuery(&code) == nullptr || code == 0)
            break;
    }
}

} // namespace

std::string DescribeAction(const QObject* cause, bool failed) {
    QString name;
    QString value;
    if (const auto* button = qobject_cast<const CValueButton*>(cause)) {
        name = button->SettingName();
        value = button->accessibleDescription();
    } else if (const auto* toggle = qobject_cast<const CToggleButton*>(cause)) {
        name = toggle->accessibleName();
        value = toggle->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(cause)) {
        name = button->text();
        name.remove(QLatin1Char('&'));
    } else if (cause != nullptr) {
        // A combo box's choice comes from its helper, a child of the box.
        const auto* combo = qobject_cast<const QComboBox*>(cause);
        if (combo == nullptr && qobject_cast<const CComboChoice*>(cause))
            combo = qobject_cast<const QComboBox*>(cause->parent());
        if (combo) {
            name = combo->accessibleName();
            value = combo->currentText();
        }
    }
    if (name.isEmpty() && value.isEmpty())
        return {};
    if (failed)
        return (name.isEmpty() ? value : name).toStdString() + " failed";
    if (value.isEmpty())
        return name.toStdString() + " done";
    if (name.isEmpty())
        return value.toStdString() + " chosen";
    return name.toStdString() + " set to " + value.toStdString();
}

struct CPanelDlg::Running {
    Running* outer = nullptr;
    // A failure of this action was reported: later ones are not.
    bool reported = false;
    // An instrument call of the current part failed.
    bool partFailed = false;
    // The instrument stopped answering during the re-read.
    bool notAnswering = false;
};

void CPanelDlg::Refreshes(QWidget* control, std::initializer_list<Step> steps,
                          std::initializer_list<Kept> values) {
    controls.push_back({control, steps, values});
}

const CPanelDlg::Control* CPanelDlg::FindControl(const QWidget* control) const {
    for (const Control& c : controls)
        if (c.control == control)
            return &c;
    return nullptr;
}

void CPanelDlg::NoteFailure() {
    CInstrument& instrument = *App().instrument;
    const int32_t status = instrument.GetLastStatus();
    if (running == nullptr) {
        ReportInstrumentError(App().op, instrument, status);
        return;
    }
    running->partFailed = true;
    if (NotAnswering(status))
        running->notAnswering = true;
    if (running->reported) {
        DiscardInstrumentError(instrument, status);
        return;
    }
    running->reported = true;
    ReportInstrumentError(App().op, instrument, status);
}

bool CPanelDlg::RunPart(const std::function<void()>& part) {
    running->partFailed = false;
    try {
        part();
    } catch (const InstrumentError&) {
        NoteFailure();
    }
    return !running->partFailed;
}

void CPanelDlg::RunAction(std::initializer_list<Step> readBacks,
                          std::initializer_list<QWidget*> changes,
                          const std::function<void()>& body) {
    const QPointer<CPanelDlg> alive(this);
    // One action for the call rules as well: after a time-out, a cancel or a
    // lost link the rest of its calls fail at once, without waiting again.
    const CActionScope scope(CallGateOf(App().instrument.get()));
    Running action;
    action.outer = running;
    action.reported = running && running->reported;
    running = &action;

    // What the changed controls show, and the values behind them, as they
    // were before the action.
    struct Changed {
        const Control* control;
        CControlSnapshot shown;
        std::vector<std::function<void()>> restores;
    };
    // The click or choice that started the action has already changed its
    // control; the snapshot knows what it showed before.
    const QObject* cause = sender();
    const unsigned sayings = App().status.sayings;
    // A number dialog left with Cancel changes no value and says nothing.
    auto* valueCause = qobject_cast<CValueButton*>(sender());
    if (valueCause && running->outer == nullptr)
        valueCause->entered = false;
    std::vector<Changed> changed;
    for (QWidget* w : changes) {
        Changed c{FindControl(w), CControlSnapshot(w, cause), {}};
        if (c.control)
            for (const Kept& value : c.control->values)
                c.restores.push_back(value.capture());
        changed.push_back(std::move(c));
    }

    const bool bodyDone = RunPart(body);
    if (!alive)
        return; // the body closed the panel
    auto restoreValues = [](const Changed& c) {
        for (auto it = c.restores.rbegin(); it != c.restores.rend(); ++it)
            (*it)();
    };
    if (!bodyDone)
        for (const Changed& c : changed)
            restoreValues(c);

    // The read-backs, and after a failure the changed controls' refresh
    // steps: each step once, none after the instrument stopped answering.
    action.notAnswering = false;
    std::vector<std::pair<Step, bool>> ran;
    auto run = [this, &ran, &action](const Step& step) {
        const bool ok = !action.notAnswering && RunPart([this, &step] { (this->*step.member)(); });
        ran.emplace_back(step, ok);
        return ok;
    };
    auto runOnce = [&ran, &run](const Step& step) {
        for (auto it = ran.rbegin(); it != ran.rend(); ++it)
            if (it->first == step)
                return it->second;
        return run(step);
    };
    bool failed = !bodyDone;
    for (const Step& step : readBacks)
        failed = !run(step) || failed;
    if (failed) {
        for (Changed& c : changed) {
            bool reread = c.control != nullptr;
            if (c.control)
                for (const Step& step : c.control->steps)
                    reread = runOnce(step) && reread;
            // A change the instrument refused and that cannot be read back
            // leaves the control, and the values behind it, as they were (a
            // failed query may have answered with the refused value).
            if (!reread && !bodyDone) {
                restoreValues(c);
                c.shown.Restore();
            }
        }
    }

    // The run state, once, at the end of the outermost action that may have
    // changed it; not asked of an instrument that stopped answering.
    StatusLine& status = App().status;
    if (action.outer == nullptr && status.runMayChange) {
        if (action.notAnswering) {
            status.runMayChange = false;
            status.ShowRun(RunState::Unknown);
        } else {
            RunPart([this] { ReadRunState(App()); });
        }
    }

    // An action that said nothing of its own says what its control did, or
    // that it failed (after the failure's report).
    lastActionFailed = failed || action.reported;
    const bool unchanged = valueCause && !lastActionFailed && !valueCause->entered;
    if (action.outer == nullptr && status.sayings == sayings && !unchanged) {
        const std::string text = DescribeAction(cause, lastActionFailed);
        if (!text.empty())
            status.Say(text);
    }

    running = action.outer;
    if (running) {
        running->reported = running->reported || action.reported;
        running->partFailed = running->partFailed || failed;
    }
}

// The dark grey behind every panel's controls.
void CPanelDlg::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), GetPanelColor(4));
}
