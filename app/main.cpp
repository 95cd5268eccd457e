#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QMainWindow frame;
    frame.setWindowTitle("kvx7720  ARB/Sweep/Function Generator");
    frame.show();
    return qtApp.exec();
}
