// The Select Instrument dialog: offers the resources discovery accepted, the
// first one selected, and hands back the one the operator chose with OK.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;

class CSelectDlg : public QDialog {
public:
    explicit CSelectDlg(const std::vector<std::string>& candidates, QWidget* parent = nullptr);

    // The descriptor chosen with OK; empty when the dialog was cancelled or
    // has not been closed yet.
    std::string Selected() const;

private:
    void OnOk();

    QComboBox* combo = nullptr;
    std::string selected;
};
