// The dialog of a panel whose controls are not built yet: a panel-sized,
// empty dialog that shows the panel's title.
#pragma once

#include "panels/PanelDlg.h"

class CPlaceholderDlg final : public CPanelDlg {
    Q_OBJECT
public:
    CPlaceholderDlg(QWidget* frameArea, CPanel& owner);
};
