// The operator seam: the one way instrument access and the panels' plain
// code reach the person at the desk. The GUI implements it with Qt (message
// boxes, the beep, the wait cursor, the frame's poll timer, the Select
// Instrument dialog, the file dialogs and the catalog chooser); tests
// use a recorder that returns scripted answers. The operator is handed to
// whatever needs it, never looked up.
#pragma once

#include <string>
#include <vector>

#include "instrument/CallWaiter.h"

// Caption of every message box.
inline constexpr const char* kMessageCaption = "Kvx7720 Soft Front Panel";

class COperator : public CCallWaiter {
public:
    virtual ~COperator() = default;

    // A modal message box with an OK button and the caption above.
    virtual void ShowMessage(const std::string& text) = 0;
    // A modal question with Yes and No, No the default (Enter answers No):
    // true for Yes. A window on its way out answers No.
    virtual bool AskYesNo(const std::string& question) = 0;
    // The default system beep.
    virtual void Beep() = 0;
    // The wait cursor; calls nest.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Stop the frame's poll timer, and start it again with its 300 ms period.
    virtual void PausePollTimer() = 0;
    virtual void ResumePollTimer() = 0;
    // The modal Select Instrument dialog over the given descriptors, the first
    // one selected: the index chosen with OK, or -1 for Cancel.
    virtual int SelectInstrument(const std::vector<std::string>& candidates) = 0;
    // The standard open and save-as file dialogs: the chosen file's full
    // path, or an empty string when the operator cancelled.
    virtual std::string ChooseFileToOpen() = 0;
    virtual std::string ChooseFileToSave() = 0;
    // Waits for a driver call that runs on the instrument's worker thread.
    // The GUI keeps the window painting, drops the operator's input, pauses
    // the poll timer and, once the call has taken about 150 ms, shows the
    // modal waiting box that names `operation`, counts the seconds and has
    // Cancel. True when the call ended; false when the operator cancelled it
    // (the call then goes on on the worker, and its result is not used).
    // This default just blocks until the call ends.
    bool WaitForInstrument(const std::string& operation, CPendingCall& call) override;
    // Whether a call is being waited for now.
    virtual bool WaitingForInstrument() const { return false; }
    // The window is closing: a wait under way ends as cancelled, and from
    // then on no wait and no message box holds the program up.
    virtual void WindowClosing() {}
    // The modal catalog chooser "Currently Defined Lists" over the names,
    // which it shows sorted and whole; it returns when the operator closes
    // it. What the operator selects in it is not used. Callers with no names
    // show nothing and do not call it.
    virtual void ShowCatalog(const std::vector<std::string>& names) = 0;
};

// The wait cursor for as long as the object lives, however its scope ends.
class CWaitCursor {
public:
    explicit CWaitCursor(COperator& op) : op(op) { op.BeginWaitCursor(); }
    ~CWaitCursor() { op.EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    COperator& op;
};
