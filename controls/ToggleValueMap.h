// The values that a toggle's two states stand for. Owned by the panel
// dialog; every toggle maps state 0 to 0.0 and state 1 to 1.0.
#pragma once

struct ToggleValueMap {
    double value0 = 0.0;
    double value1 = 1.0;
    int use = 1;
};
