// Base of every panel's child dialog: a borderless child of the frame's
// central area, 180 x 180 dialog units, that fits the frame to itself when it
// is built. Its controls are Qt children and go with it; the dialog itself
// belongs to its Qt parent.
//
// It also carries the rules that every panel action follows, so that a
// handler states only its steps:
//
// - Refreshes(control, {steps}, {values}), once when the controls are built:
//   the refresh steps that re-read what `control` shows, and the cached
//   values behind it (dialog fields, settings record fields).
// - Act({read-backs}, {changed controls}, body): one operator action. The
//   body runs the action's steps; Guarded(...) inside it (and inside every
//   refresh step) catches a failing instrument call. Then the read-backs run.
//   The first failure of the action is reported once, with
//   ReportInstrumentError; an InstrumentError that escapes the body or a
//   step is reported the same way and ends only that body or step. After a
//   failure, once the report is closed, the action re-reads what it touched:
//   its read-backs and the refresh steps of each control it changed, each
//   step once; nothing of that re-read is reported. When the failure lay in
//   the body, the changed controls' values go back to what they were before
//   the re-read, and a changed control whose re-read fails goes back to what
//   it showed before the action. A time-out or a lost connection ends the
//   re-read at once (its remaining steps count as failed): the instrument is
//   not answering, and each further question would wait for it again.
// - An action during which a step that can start or stop the signal ran
//   (StatusLine::runMayChange) reads the run state once at its end, as the
//   last call of the outermost action.
#pragma once

#include <QWidget>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "controls/DialogUnits.h"
#include "framework/Panel.h"
#include "instrument/Instrument.h"

struct AppState;
struct InstrumentSettings;

class CPanelDlg : public QWidget {
    Q_OBJECT
public:
    CPanelDlg(QWidget* frameArea, CPanel& owner, int widthDlu = 180, int heightDlu = 180);
    ~CPanelDlg() override;

    // Resizes the top-level frame so that its client area holds this dialog
    // exactly; the frame's top-left corner stays where it was.
    void FitFrame();

    // The full re-read that the panel's Refresh runs.
    virtual void RefreshAll() {}
    // A refresh: the full re-read as one action, then whether the generator
    // runs, read once at its end.
    void RefreshPanel();

    // The application state, through the owning panel.
    AppState& App() const;

    // Pixel rectangle of a position given in dialog units.
    QRect Dlu(int x, int y, int width, int height) const { return dlu.Rect(x, y, width, height); }

    CPanel& owner;
    DialogUnits dlu;
    // The last operator action of this dialog reported a failure.
    bool lastActionFailed = false;

    // A refresh step: a member function of the panel's dialog class without
    // arguments, such as &CMainDlg::UpdateFunction.
    class Step {
    public:
        template <class Dlg>
        requires std::derived_from<Dlg, CPanelDlg> Step(void (Dlg::*step)())
            : member(static_cast<void (CPanelDlg::*)()>(step)) {}
        bool operator==(const Step&) const = default;
        void (CPanelDlg::*member)();
    };

    // A cached value (any copyable field) that an action may change; taken
    // before the action and put back when the action fails.
    class Kept {
    public:
        template <class T>
        requires(!std::same_as<std::remove_cv_t<T>, Kept> && std::copy_constructible<T>)
            Kept(T& field)
            : capture([&field] {
                  return std::function<void()>([&field, saved = field] { field = saved; });
              }) {}
        std::function<std::function<void()>()> capture;
    };

protected:
    // Every panel paints the panels' background color behind its controls.
    void paintEvent(QPaintEvent* event) override;
    // The instrument and the settings record of the application state.
    CInstrument& Instr() const;
    InstrumentSettings& Settings() const;

    // Puts what the action did on the frame's status line.
    void Say(const std::string& text);

    // Declares what re-reads `control` and which cached values stand behind
    // what it shows.
    void Refreshes(QWidget* control, std::initializer_list<Step> steps,
                   std::initializer_list<Kept> values = {});

    // One operator action (see the top of this file).
    template <class Body>
    void Act(std::initializer_list<Step> readBacks, std::initializer_list<QWidget*> changes,
             Body&& body) {
        RunAction(readBacks, changes, std::function<void()>(std::forward<Body>(body)));
    }

    // Runs `block`; when an instrument call in it raises InstrumentError the
    // rest of the block is skipped, the failure is reported (only the first
    // of an action) and false is returned.
    template <class Block> bool Guarded(Block&& block) {
        try {
            block();
            return true;
        } catch (const InstrumentError&) {
            NoteFailure();
            return false;
        }
    }

private:
    struct Control {
        QWidget* control;
        std::vector<Step> steps;
        std::vector<Kept> values;
    };
    struct Running;

    void RunAction(std::initializer_list<Step> readBacks, std::initializer_list<QWidget*> changes,
                   const std::function<void()>& body);
    // Runs one part of an action; false when an instrument call in it failed.
    bool RunPart(const std::function<void()>& part);
    // Reports a failure (the first of the running action only) and notes it.
    void NoteFailure();
    const Control* FindControl(const QWidget* control) const;

    std::vector<Control> controls;
    Running* running = nullptr;
};

// What an action started by `cause` did, for the status line: "Amplitude
// set to 0.5 V", "Sine chosen", "Amplitude failed"; empty for a cause that
// names nothing.
std::string DescribeAction(const QObject* cause, bool failed);

// A panel whose Refresh runs its dialog's full re-read (RefreshAll).
class CRereadPanel : public CPanel {
public:
    using CPanel::CPanel;
    void Refresh() override;
};
