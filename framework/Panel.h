// Panel objects: long-lived objects, created once at start-up by the frame
// and owned by it, each of which shows its child dialog while it is the
// current panel. A panel object is built with the application state, which
// its dialog reaches through it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

struct AppState;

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
    CPanel(std::string panelTitle, AppState& appState)
        : CSFPObject(std::move(panelTitle)), app(appState) {}
    // A panel that goes while its dialog is still up takes the dialog with it.
    ~CPanel() override;

    // Re-reads everything the shown dialog displays.
    virtual void Refresh();
    // Creates the child dialog in the frame's central area.
    virtual void Show(QWidget* frameArea);
    // Destroys the child dialog.
    virtual void Close();
    // Called on every tick of the frame's poll timer.
    virtual void Poll();

    // The settings, the instrument and what is known of the resource.
    AppState& app;
    // The child dialog while the panel is shown, null otherwise. Owned by its
    // Qt parent, the frame's central area; the pointer clears itself when
    // the dialog goes, whoever deletes it.
    QPointer<QWidget> dialog;
};
