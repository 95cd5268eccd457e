// Combo box items that carry the instrument code they stand for. Each item's
// record is its item data, the integer code; the panels fill their lists in
// code order, so the index equals the code, but every handler reads the code
// from the item the operator chose.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <initializer_list>

// Adds each text in turn, finds the new item again by its text (the item
// with exactly that text, else the first that starts with it), and gives the
// item found its position in `texts` as its code.
void AddComboItems(QComboBox* combo, std::initializer_list<const char*> texts);

// The code of the item at `index`, or false when there is no readable item
// there (no selection, or an item without a code).
bool ComboItemCode(const QComboBox* combo, int index, int16_t* code);
