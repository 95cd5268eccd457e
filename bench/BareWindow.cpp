// The yardstick for the panel's start-up: a bare Qt Widgets window of the
// same shape (a main window with a three-menu bar and a panel-sized central
// widget). bench/startup.py preloads the same first-paint probe into both.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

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
    return QApplication::exec();
}
