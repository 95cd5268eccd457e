// The catalog chooser "Currently Defined Lists": the names of the segments or
// sequences the instrument holds, sorted, each whole, however many there
// are. It only shows them; what the operator selects is not used.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "controls/DialogUnits.h"

class QListWidget;

class CCatalogDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CCatalogDlg(QWidget* parent = nullptr);

    // Replaces the names shown.
    void SetNames(const std::vector<std::string>& names);

    QListWidget* List() const { return list; }

private:
    DialogUnits dlu;
    QListWidget* list = nullptr;
};
