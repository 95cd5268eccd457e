// The yardstick for the panel's start-up: a bare Qt Widgets window of the
// same shape (a main window with a three-menu bar and a panel-sized central
// widget) that reports its first paint the way kvx7720-sfp does.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include "app/FirstPaintProbe.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    for (const char* menu : {"&Systems", "&Panels", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("item"));
    auto* panel = new QWidget(&window);
    panel->setFixedSize(315, 293);
    window.setCentralWidget(panel);
    window.show();
    FirstPaintProbe::QuitAfterFirstPaint(panel);
    return QApplication::exec();
}
