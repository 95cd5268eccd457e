// The program's dialog colours: light grey backgrounds and black text, set on
// the application palette so that every window and dialog inherits them.
#pragma once

class QApplication;

void ApplyDialogColours(QApplication& application);
