// The program's icon, drawn in code: a sine period over a stepped
// arbitrary waveform on a dark teal tile.
#pragma once

#include <QIcon>
#include <QPixmap>

QPixmap ProgramIconPixmap(int size);
QIcon ProgramIcon();
