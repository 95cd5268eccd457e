// main() of the GUI tests: GoogleTest first (it edits the arguments), then
// the QApplication that every widget needs. The tests never need a display:
// without a platform chosen (as when ctest lists the tests) they run on the
// offscreen one.
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
