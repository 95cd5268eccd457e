#include "controls/ComboItems.h"

void AddComboItems(QComboBox* combo, std::initializer_list<const char*> texts) {
    int code = 0;
    for (const char* text : texts) {
        const QString itemText = QString::fromLatin1(text);
        combo->addItem(itemText);
        // A prefix search alone would find an earlier item that merely
        // starts with this text ("INT2" for "INT") and give it the wrong
        // code; the item with exactly this text is preferred.
        int index = combo->findText(itemText, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0)
            index = combo->findText(itemText, Qt::MatchStartsWith);
        if (index >= 0)
            combo->setItemData(index, code);
        ++code;
    }
}

bool ComboItemCode(const QComboBox* combo, int index, int16_t* code) {
    if (index < 0 || index >= combo->count())
        return false;
    bool ok = false;
    const int value = combo->itemData(index).toInt(&ok);
    if (!ok)
        return false;
    *code = static_cast<int16_t>(value);
    return true;
}
