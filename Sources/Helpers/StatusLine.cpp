/*
 * Fits a message to its label's width and takes it away when its time is up. show keeps the whole
 * text and the name in it, and fit works out the visible text from those two. The event filter
 * runs fit again when the label's size or font changes, so a widened label gets back words that
 * were cut.
 */
#include "StatusLine.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

StatusLine *StatusLine::of(QLabel *label)
{
    if (auto *line = label->findChild<StatusLine *>(QString(), Qt::FindDirectChildrenOnly))
        return line;
    return new StatusLine(label);
}

StatusLine::StatusLine(QLabel *label)
    : QObject(label)
    , _label(label)
{
    _expiry.setSingleShot(true);
    connect(&_expiry, &QTimer::timeout, this, &StatusLine::clear);
    label->installEventFilter(this);
}

void StatusLine::show(const QString &text, const QString &name, int lifetimeMs)
{
    _text = text;
    // fit looks up the name's place in the text, so a name that is not there is dropped and the
    // text is cut only at its end.
    _name = text.contains(name) ? name : QString();
    _label->setToolTip(text);
    fit();
    // Starting the timer again replaces the time left from an earlier message. Without the stop,
    // that earlier timer would clear a message meant to stay.
    if (lifetimeMs > 0)
        _expiry.start(lifetimeMs);
    else
        _expiry.stop();
}

void StatusLine::clear()
{
    _expiry.stop();
    _text.clear();
    _name.clear();
    _label->clear();
    _label->setToolTip(QString());
}

bool StatusLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _label && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        fit();
    return QObject::eventFilter(watched, event);
}

void StatusLine::fit()
{
    const QFontMetrics metrics(_label->font());
    const int room = _label->contentsRect().width() - 2 * _label->margin() - 2 * _label->indent() - 4;
    QString shown = _text;
    if (room > 0 && metrics.horizontalAdvance(shown) > room) {
        if (!_name.isEmpty()) {
            const int at = _text.indexOf(_name);
            const QString before = _text.left(at);
            const QString after = _text.mid(at + _name.size());
            // With room for 200 pixels, 60 before the name and 50 after it, the name gets 90.
            const int left = room - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
            // The name gives way first, down to its ellipsis: what happened and why stay.
            const QString shortName = metrics.elidedText(_name, Qt::ElideMiddle, left);
            shown = before + (shortName.isEmpty() ? QStringLiteral("…") : shortName) + after;
        }
        if (metrics.horizontalAdvance(shown) > room)
            shown = metrics.elidedText(shown, Qt::ElideRight, room);
    }
    if (_label->text() != shown)
        _label->setText(shown);
}
