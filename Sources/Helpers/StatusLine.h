#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

// What a status label says, fitted to the room it has: the text is shown whole when it fits;
// otherwise the file name in it is shortened in its middle ("2018-03-…_F_normal.mp4"), so the
// words before and after it (what happened, and why) stay readable, and only a text too long
// even then is cut at its end. The whole text is always the label's tool tip. A message may
// go by itself after a while, so an old failure does not stand there for good.
class StatusLine : public QObject
{
    Q_OBJECT

public:
    // How long a message stays: a notice (copies made, a snapshot saved) and a problem (a
    // recording that cannot play, a failed export).
    static constexpr int kNoticeMs = 15000;
    static constexpr int kProblemMs = 60000;

    // The status line of a label, made on first use; it lives as long as the label.
    static StatusLine *of(QLabel *label);

    // name is the part of text that may be shortened (the first place it appears); empty for
    // none. A lifetime of 0 keeps the message until the next one.
    void show(const QString &text, const QString &name = {}, int lifetimeMs = 0);
    void clear();
    // The message as given, whatever the label has room for.
    QString message() const { return _text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit StatusLine(QLabel *label);
    void fit();

    QLabel *_label;
    QString _text;
    QString _name;
    QTimer _expiry;
};
