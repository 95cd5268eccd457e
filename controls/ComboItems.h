// Combo box items that carry the instrument code they stand for. Each item's
// record is its item data, the integer code; the panels fill their lists in
// code order, so the index equals the code, but every handler reads the code
// from the item the operator chose.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <initializer_list>

#include "controls/ComboChoice.h"
#include "settings/Codes.h"

// Adds each text in turn, finds the new item again by its text (the item
// with exactly that text, else the first that starts with it), and gives the
// item found its position in `texts` as its code.
void AddComboItems(QComboBox* combo, std::initializer_list<const char*> texts);

// The code of the item at `index`, or false when there is no readable item
// there (no selection, or an item without a code).
bool ComboItemCode(const QComboBox* combo, int index, int16_t* code);

// The same as a code of the given type.
template <InstrumentCode Code> bool ComboItemCode(const QComboBox* combo, int index, Code* code) {
    int16_t number = 0;
    if (!ComboItemCode(combo, index, &number))
        return false;
    *code = CodeFromNumber<Code>(number);
    return true;
}

// Selects the item of `code`'s number as the program's own selection (see
// ShowComboIndex); NoMatch leaves the combo box without a selection.
template <InstrumentCode Code> void SelectComboCode(QComboBox* combo, Code code) {
    ShowComboIndex(combo, CodeNumber(code));
}
