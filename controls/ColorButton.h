// A push button that paints itself as a bevelled, coloured read-out with a
// centred caption. It looks the same pressed or disabled; with the keyboard
// focus it shows the platform's focus frame inside its bevel. It is the base
// of CValueButton and is not used on its own.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <optional>

class CColorButton : public QAbstractButton {
    Q_OBJECT
public:
    // Without a font the button paints in its parent's font.
    CColorButton(const QColor& background, const QColor& textColor, const QColor& topLeftEdge,
                 const QColor& bottomRightEdge, std::optional<QFont> font = std::nullopt,
                 QWidget* parent = nullptr);

    // Stores the caption and repaints it when it differs from the one shown.
    void SetText(const QString& caption);
    QString Text() const { return text(); }

    QColor background;
    QColor textColor;
    QColor topLeftEdge;
    QColor bottomRightEdge;
    std::optional<QFont> captionFont;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Called after SetText showed a new caption.
    virtual void CaptionChanged() {}
};
