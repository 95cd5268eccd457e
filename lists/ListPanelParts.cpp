/*
 * Makes each control with the dialog as its Qt parent, so that the dialog deletes it, and hands it
 * to the shared layout helpers with its place in dialog units. The class holds nothing but a
 * reference to the dialog: the methods can be const although they add children to it, and the
 * object must not be used after the dialog is gone.
 */
#include "lists/ListPanelParts.h"

#include <QGroupBox>
#include <QPushButton>

#include "controls/EditField.h"
#include "controls/SpinArrows.h"
#include "controls/ValueButton.h"
#include "framework/PanelLayout.h"

QLabel* CListPanelParts::Label(const char* text, Qt::Alignment alignment, int x, int y, int width,
                               int height) const {
    return PanelLabel(dialog, text, alignment, x, y, width, height);
}

QPushButton* CListPanelParts::Button(const char* text, int x, int y, int width, int height) const {
    // The text is read as Latin-1, so UTF-8 characters outside ASCII would show wrongly.
    return PlaceControl(dialog, new QPushButton(QString::fromLatin1(text), &dialog), x, y, width,
                        height);
}

QGroupBox* CListPanelParts::Group(const char* title, int x, int y, int width, int height) const {
    return PlaceControl(dialog, new QGroupBox(QString::fromLatin1(title), &dialog), x, y, width,
                        height);
}

CEditField* CListPanelParts::Field(int x, int y, int width, int height) const {
    return PlaceControl(dialog, new CEditField(&dialog), x, y, width, height);
}

CSpinArrows* CListPanelParts::Spin(int x, int y, int width, int height) const {
    return PlaceControl(dialog, new CSpinArrows(&dialog), x, y, width, height);
}

CValueButton* CListPanelParts::Value(int x, int y, int width, int height) const {
    return PlaceControl(dialog, CValueButton::CreateSunken(&dialog), x, y, width, height);
}
