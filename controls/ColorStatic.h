// A static box that paints itself: the panels' title bars, framed boxes and
// text read-outs. With the frame flag it draws a bevel and fills its
// background; without it only the text is drawn over the dialog. A text too
// wide for the box is cut at its edge, or elided where `elide` says.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>
#include <utility>

class CColorStatic : public QWidget {
    Q_OBJECT
public:
    // The explicit font wins over the font-source window's font; with
    // neither, the control's own (inherited) font is used.
    CColorStatic(const QColor& background, const QColor& textColor, const QColor& topLeftEdge,
                 const QColor& bottomRightEdge, bool frame,
                 std::optional<QFont> font = std::nullopt, QWidget* fontSource = nullptr,
                 QWidget* parent = nullptr);

    // A box with the shadow on top and left (sunken); ExchangeEdgeColors
    // raises it.
    static CColorStatic* CreateSunken(const QColor& background, const QColor& textColor,
                                      QWidget* parent);
    static CColorStatic* CreateRaised(const QColor& background, QWidget* parent);

    // Stores the text and repaints when it differs from the one shown.
    void SetText(const QString& newText);
    QString Text() const { return text; }
    // The text as painted: elided as `elide` says when it is too wide.
    QString ShownText() const;
    // Turns a sunken box into a raised one and back.
    void ExchangeEdgeColors() {
        std::swap(topLeftEdge, bottomRightEdge);
        update();
    }

    QString text;
    QColor background;
    QColor textColor;
    QColor topLeftEdge;
    QColor bottomRightEdge;
    bool frame;
    std::optional<QFont> explicitFont;
    QWidget* fontSource; // not owned
    // Where a text too wide for the box loses characters for "...".
    Qt::TextElideMode elide = Qt::ElideNone;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont PaintFont() const;
};
