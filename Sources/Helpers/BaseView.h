#pragma once

#include <QColor>
#include <QSizeF>
#include <QWidget>

// A plain view whose background, rounded corners, border and shadow come from properties, so a
// Designer form can style it (promote a QWidget to BaseView and set the dynamic properties).
// An invalid colour means "none": no background, no border, no shadow.
class BaseView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(float shadowOpacity READ shadowOpacity WRITE setShadowOpacity)
    Q_PROPERTY(QSizeF shadowOffset READ shadowOffset WRITE setShadowOffset)
    Q_PROPERTY(double shadowRadius READ shadowRadius WRITE setShadowRadius)

public:
    explicit BaseView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const QColor &colour);
    double cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width);
    QColor borderColor() const { return _borderColor; }
    void setBorderColor(const QColor &colour);
    QColor shadowColor() const { return _shadowColor; }
    void setShadowColor(const QColor &colour);
    float shadowOpacity() const { return _shadowOpacity; }
    void setShadowOpacity(float opacity);
    // Width to the right, height upwards, as the offset of a shadow falling below the view.
    QSizeF shadowOffset() const { return _shadowOffset; }
    void setShadowOffset(const QSizeF &offset);
    double shadowRadius() const { return _shadowRadius; }
    void setShadowRadius(double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateShadow();

    QColor _backgroundColor;
    double _cornerRadius = 0;
    double _borderWidth = 0;
    QColor _borderColor;
    QColor _shadowColor;
    float _shadowOpacity = 0;
    QSizeF _shadowOffset {0, -3};
    double _shadowRadius = 3;
};
