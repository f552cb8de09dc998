#pragma once

#include "SettingService.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QAbstractButton;
class QRadioButton;

namespace Ui {
class SettingViewController;
}

// The camera's own settings, shown from the list SettingService holds and written back to the
// card on Apply. Each radio button stands for the integer in its "tag" property, which is the
// value the camera expects for that choice. The main window opens it as a sheet while a camera
// card is found:
//
//     SettingViewController::openSheet(this);
class SettingViewController : public QDialog
{
    Q_OBJECT

public:
    // The service is not owned; the application passes the shared one, tests their own.
    explicit SettingViewController(QWidget *parent = nullptr,
                                   SettingService &service = SettingService::shared());
    ~SettingViewController() override;

    // A new dialog opened window-modal on window, deleted when it closes.
    static SettingViewController *openSheet(QWidget *window,
                                            SettingService &service = SettingService::shared());

    SettingService &service;

    std::optional<qint64> intValue(const QString &key) const;
    void updateValue(const QString &key, std::optional<qint64> value);
    // The date the list holds, at the start of that day in local time.
    std::optional<QDateTime> readDate() const;
    void writeDate(const QDateTime &date);

public slots:
    void onLanguage(QAbstractButton *sender);
    void onSpeedUnit(QAbstractButton *sender);
    void onMic(QAbstractButton *sender);
    void onAudioVolume(QAbstractButton *sender);
    void onLCDTimeout(QAbstractButton *sender);
    void onVideoQuality(QAbstractButton *sender);
    void onImpact(QAbstractButton *sender);
    void onFrontLED(QAbstractButton *sender);
    void onADASFVMA(QAbstractButton *sender);
    void onSummerTime(QAbstractButton *sender);
    void onChangedDatetime(QWidget *sender);
    void onLocalTime(QWidget *sender);
    void onSync(QAbstractButton *sender = nullptr);
    void onApply(QAbstractButton *sender = nullptr);
    void onCancel(QAbstractButton *sender = nullptr);

private:
    struct RadioGroup {
        QString key;
        QList<QRadioButton *> buttons;
    };

    void viewDidLoad();
    void connectGroup(const RadioGroup &group, void (SettingViewController::*handler)(QAbstractButton *));
    void selectInGroup(const RadioGroup &group, QAbstractButton *sender);
    void loadGroup(const RadioGroup &group);
    void storeGroup(const RadioGroup &group);
    bool selectTimeZone(qint64 hours);

    std::unique_ptr<Ui::SettingViewController> ui;
    RadioGroup _language, _speed, _mic, _volume, _lcd, _quality, _impact, _led, _adas;
};
