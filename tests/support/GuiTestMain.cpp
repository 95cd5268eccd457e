// The main of every GUI test executable: one QApplication for the whole run,
// under the offscreen platform unless the environment names another.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/DialogColours.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ApplyDialogColours(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
