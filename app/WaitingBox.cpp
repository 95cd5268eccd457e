/*
 * Lays the box out once, then a repeating timer rewrites the seconds label for as long as the
 * event loop runs; Cancel ends the dialog as rejected.
 */
#include "app/WaitingBox.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "instrument/Operator.h"

namespace {

// Shorter than a second, so that a late tick does not make the count skip a number.
constexpr int kTickMs = 250;

} // namespace

// `start` must already be running; the copy keeps the call's own start time.
CWaitingBox::CWaitingBox(const QString& operation, const QElapsedTimer& start, QWidget* parent)
    : QDialog(parent), since(start) {
    setObjectName(QString::fromLatin1(kWaitingBoxName));
    setWindowTitle(QString::fromLatin1(kMessageCaption));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QString::fromLatin1(kWaitingBoxText), this);
    operationLabel = new QLabel(operation, this);
    operationLabel->setObjectName(QStringLiteral("operation"));
    // Keeps markup characters in the operation's text from being read as rich text.
    operationLabel->setTextFormat(Qt::PlainText);
    secondsLabel = new QLabel(this);
    secondsLabel->setObjectName(QStringLiteral("seconds"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setDefault(true);
    layout->addWidget(heading);
    layout->addWidget(operationLabel);
    layout->addWidget(secondsLabel);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the label now, since the first tick comes 250 ms later.
    UpdateSeconds();
    connect(&tick, &QTimer::timeout, this, &CWaitingBox::UpdateSeconds);
    tick.start(kTickMs);
}

void CWaitingBox::UpdateSeconds() {
    // Whole seconds, rounded down: 2999 ms shows as "2 s".
    const qint64 seconds = since.elapsed() / 1000;
    secondsLabel->setText(QStringLiteral("%1 s").arg(seconds));
}
