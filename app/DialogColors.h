// The program's dialog colors: light grey backgrounds and black text, set on
// the application palette so that every window and dialog inherits them.
#pragma once

class QApplication;

void ApplyDialogColors(QApplication& application);
