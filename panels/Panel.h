// Panel objects: long-lived objects, created once at start-up, each of which
// shows its child dialog while it is the current panel. This header stays
// free of Qt so that the application object can own the panels from plain
// code; the dialogs themselves are Qt widgets.
#pragma once

#include <string>

class QWidget;

class CSFPObject {
public:
    explicit CSFPObject(std::string panelTitle) : title(std::move(panelTitle)) {}
    virtual ~CSFPObject() = default;
    CSFPObject(const CSFPObject&) = delete;
    CSFPObject& operator=(const CSFPObject&) = delete;

    // The panel's name; the frame finds panels by it.
    std::string title;
};

class CPanel : public CSFPObject {
public:
    using CSFPObject::CSFPObject;
    // A panel that goes while its dialog is still up takes the dialog with it,
    // so that no dialog is left pointing at a deleted owner.
    ~CPanel() override;

    // Re-reads everything the shown dialog displays.
    virtual void Refresh();
    // Creates the child dialog in the frame's central area and makes this
    // panel the current one.
    virtual void Show(QWidget* frameArea);
    // Destroys the child dialog.
    virtual void Close();
    // Called on every tick of the frame's poll timer.
    virtual void Poll();

    // The child dialog while the panel is shown, null otherwise. Owned by its
    // Qt parent (the frame's central area); a dialog that goes with its
    // parent clears this field itself, so it never dangles.
    QWidget* dialog = nullptr;
};
