#include "lists/WaveDlg.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "lists/WavePlot.h"
#include "lists/WavePlotMath.h"

CWaveDlg::CWaveDlg(QWidget* owner) : QDialog(owner), dlu(DialogFont()) {
    // A caption bar without text, with a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    setModal(false);
    setFont(DialogFont());
    // Opens at 180 x 187 dialog units and can be made larger or somewhat
    // smaller; the plot takes up what the size adds or takes away.
    resize(dlu.X(180), dlu.Y(187));
    setMinimumSize(dlu.X(120), dlu.Y(110));
    setSizeGripEnabled(true);

    yMaximum = AddLabel("yMaximum", Qt::AlignRight, 10, 5, 18, 10);
    yMinimum = AddLabel("yMinimum", Qt::AlignRight, 10, 145, 18, 8);
    plot = new CWavePlot(this);
    plot->setObjectName(QStringLiteral("plot"));
    plot->setGeometry(dlu.Rect(35, 5, 140, 150));
    xMinimum = AddLabel("xMinimum", Qt::AlignLeft, 35, 160, 18, 8);
    xMaximum = AddLabel("xMaximum", Qt::AlignRight, 155, 160, 18, 8);

    ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(dlu.Rect(85, 170, 40, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CWaveDlg::Label CWaveDlg::AddLabel(const char* name, Qt::Alignment alignment, int x, int y,
                                   int width, int height) {
    Label l{new QLabel(this), dlu.Rect(x, y, width, height), alignment};
    l.label->setObjectName(QString::fromLatin1(name));
    l.label->setTextFormat(Qt::PlainText);
    l.label->setAlignment(alignment | Qt::AlignTop);
    l.label->setGeometry(l.place);
    return l;
}

void CWaveDlg::Fit(const Label& l, const QString& text) {
    // A number wider than its place grows away from the edge it is aligned
    // to, instead of being cut off.
    l.label->setText(text);
    QRect r = l.place;
    const int missing = l.label->sizeHint().width() - r.width();
    if (missing > 0) {
        if (l.alignment & Qt::AlignRight)
            r.setLeft(r.left() - missing);
        else
            r.setRight(r.right() + missing);
    }
    l.label->setGeometry(r);
}

void CWaveDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // What the window has more (or less) than its opening size goes to the
    // plot; the labels stay at its corners and OK below its middle.
    const int dw = width() - dlu.X(180);
    const int dh = height() - dlu.Y(187);
    const QRect area = dlu.Rect(35, 5, 140, 150).adjusted(0, 0, dw, dh);
    plot->setGeometry(area);
    yMinimum.place = dlu.Rect(10, 145, 18, 8).translated(0, dh);
    xMinimum.place = dlu.Rect(35, 160, 18, 8).translated(0, dh);
    xMaximum.place = dlu.Rect(155, 160, 18, 8).translated(dw, dh);
    ok->setGeometry(dlu.Rect(85, 170, 40, 14).translated(dw / 2, dh));
    TransferLabels();
}

void CWaveDlg::TransferLabels() {
    Fit(yMaximum, yMaximumText);
    Fit(yMinimum, yMinimumText);
    Fit(xMinimum, xMinimumText);
    Fit(xMaximum, xMaximumText);
}

bool CWaveDlg::ShowSegment(const InstrumentSettings& settings) {
    // The list holds kListCapacity points; a length beyond them reads no
    // further.
    const int n = std::min<int>(settings.segmentList.length, kListCapacity);
    if (n <= 0)
        return true;
    const std::span<const double> points(settings.segmentList.values.data(),
                                         static_cast<size_t>(n));
    const std::optional<SegmentPlot> p = PlanSegmentPlot(points);
    if (!p)
        return true;
    std::vector<double> numbers(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        numbers[static_cast<size_t>(i)] = i + 1;

    plot->SetAxes(1, n - 1, p->lowest, p->highest - p->lowest);
    plot->ShowTrace(1, true);
    plot->SetGrid(QColor(0, 255, 0), 1, 1, p->yGridStep, p->lowest);
    const bool xHeld = plot->SetXData(1, numbers);
    const bool yHeld = plot->SetYData(1, points);

    yMaximumText = QString::fromStdString(p->yMaximumText);
    yMinimumText = QString::fromStdString(p->yMinimumText);
    xMinimumText = QString::fromStdString(p->xMinimumText);
    xMaximumText = QString::fromStdString(p->xMaximumText);
    TransferLabels();
    // The caption names the segment shown.
    setWindowTitle(
        QStringLiteral("Segment %1").arg(QString::fromStdString(settings.segmentName)).trimmed());
    return xHeld && yHeld;
}

void CWaveDlg::showEvent(QShowEvent* event) {
    // The window first appears beside its owner, level with the top of its
    // client area, so that it hides none of the panel; after that it stays
    // where the operator puts it.
    if (!placed && parentWidget()) {
        placed = true;
        QWidget* client = parentWidget();
        if (auto* main = qobject_cast<QMainWindow*>(client); main && main->centralWidget())
            client = main->centralWidget();
        const QWidget* owner = parentWidget()->window();
        move(owner->frameGeometry().right() + 1, client->mapToGlobal(QPoint(0, 0)).y());
    }
    QDialog::showEvent(event);
}
