// The operator seam: the one way instrument access and the panels' plain
// code reach the person at the desk. The GUI implements it with Qt (message
// boxes, the beep, the wait cursor, the frame's poll timer, the Select
// Instrument dialog, the file dialogs and the catalog chooser); tests
// install a recorder that returns scripted answers.
#pragma once

#include <string>
#include <vector>

// Caption of every message box.
inline constexpr const char* kMessageCaption = "Kvx7720 Soft Front Panel";

class COperator {
public:
    virtual ~COperator() = default;

    // A modal message box with an OK button and the caption above.
    virtual void ShowMessage(const std::string& text) = 0;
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
    // The modal catalog chooser "Currently Defined Lists" over the names,
    // which it shows sorted and whole; it returns when the operator closes
    // it. What the operator selects in it is not used. Callers with no names
    // show nothing and do not call it.
    virtual void ShowCatalog(const std::vector<std::string>& names) = 0;
};

// The operator in use. Until one is installed, a silent operator that
// answers every question with Cancel.
COperator& Operator();
// Installs an operator (not owned); null restores the silent one.
void SetOperator(COperator* op);

// The wait cursor for as long as the object lives, however its scope ends.
class CWaitCursor {
public:
    explicit CWaitCursor(COperator& op = Operator()) : op(op) { op.BeginWaitCursor(); }
    ~CWaitCursor() { op.EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    COperator& op;
};
