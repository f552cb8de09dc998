/*
 * Fills the settings dialog from the list the service holds and writes the user's choices back on
 * Apply. viewDidLoad finds the radio buttons by object name, connects the signals, fills the time
 * zone pop-up and then loads the stored values. A click in a radio group changes just the buttons;
 * onApply copies the state of the widgets into the service, saves and closes, while onCancel
 * closes without saving. The summer time box differs: a click on it also updates the service's
 * list at once.
 */
#include "SettingViewController.h"

#include "ui_SettingViewController.h"

#include <QLocale>
#include <QRadioButton>

#include <limits>

namespace {

// Both ends are included, in whole hours, so the pop-up gets 27 entries and an offset outside them
// cannot be selected.
constexpr int kFirstTimeZone = -12;
constexpr int kLastTimeZone = 14;

// The integer a radio button stands for, from its "tag" property in the layout.
std::optional<qint64> tagOf(const QAbstractButton *button)
{
    const QVariant tag = button->property("tag");
    bool ok = false;
    const qint64 value = tag.toLongLong(&ok);
    // A button without the property gives an invalid variant, and text that is no number clears
    // ok; neither may pass for the value 0.
    if (!tag.isValid() || !ok)
        return std::nullopt;
    return value;
}

// The sign is put in apart from the two padded digits: -3 gives GMT-03:00 and 5 gives GMT+05:00.
QString timeZoneTitle(int hours)
{
    if (hours == 0)
        return SettingViewController::tr("GMT");
    return SettingViewController::tr("GMT%1").arg(QStringLiteral("%1%2:00")
                                                      .arg(hours < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                                      .arg(qAbs(hours), 2, 10, QLatin1Char('0')));
}

}  // namespace

SettingViewController::SettingViewController(QWidget *parent, SettingService &service)
    : QDialog(parent)
    , service(service)
    , ui(std::make_unique<Ui::SettingViewController>())
{
    // The widgets must exist before viewDidLoad, which looks them up by name and connects them.
    ui->setupUi(this);
    viewDidLoad();
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header just
// declares that type.
SettingViewController::~SettingViewController() = default;

SettingViewController *SettingViewController::openSheet(QWidget *window, SettingService &service)
{
    auto *sheet = new SettingViewController(window, service);
    // The dialog deletes itself on closing, so a caller must not use the returned pointer after
    // that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the user's answer arrives later through onApply or onCancel.
    sheet->open();
    return sheet;
}

void SettingViewController::viewDidLoad()
{
    // The outlets a group is made of, in order; a button the layout lacks is left out.
    auto group = [this](const char *key, const char *prefix, int first, int last) {
        // The key is the name of the group's entry in the service's list; the buttons are found as
        // prefix plus number, such as language1 and language2.
        RadioGroup result{QString::fromLatin1(key), {}};
        for (int i = first; i <= last; ++i) {
            if (auto *button = findChild<QRadioButton *>(QLatin1String(prefix) + QString::number(i)))
                result.buttons.append(button);
        }
        return result;
    };
    // The numbers are suffixes of object names, not stored values, which come from each button's
    // tag. A prefix must match the layout letter by letter, or its buttons are silently left out.
    _language = group("LANGUAGE", "language", 1, 2);
    _speed = group("GPS Speed Display", "speed", 1, 2);
    _mic = group("MIC Volume", "mic", 0, 1);
    _volume = group("Speaker Volume", "volumn", 0, 5);
    _lcd = group("LCD_TIME_OUT", "lcd", 0, 4);
    _quality = group("InfBitRate", "quality", 1, 3);
    _impact = group("Driving Accelerator", "impact", 0, 6);
    _led = group("INF_SEC_LED", "led", 1, 2);
    _adas = group("FVSA", "adas", 0, 1);

    connectGroup(_language, &SettingViewController::onLanguage);
    connectGroup(_speed, &SettingViewController::onSpeedUnit);
    connectGroup(_mic, &SettingViewController::onMic);
    connectGroup(_volume, &SettingViewController::onAudioVolume);
    connectGroup(_lcd, &SettingViewController::onLCDTimeout);
    connectGroup(_quality, &SettingViewController::onVideoQuality);
    connectGroup(_impact, &SettingViewController::onImpact);
    connectGroup(_led, &SettingViewController::onFrontLED);
    connectGroup(_adas, &SettingViewController::onADASFVMA);
    // clicked, not toggled: only the user's own change goes into the list, not the loading.
    connect(ui->isSummerTime, &QAbstractButton::clicked, this, [this] { onSummerTime(ui->isSummerTime); });
    connect(ui->datetime, &QDateTimeEdit::dateTimeChanged, this, [this] { onChangedDatetime(ui->datetime); });
    connect(ui->timezone, qOverload<int>(&QComboBox::activated), this, [this] { onLocalTime(ui->timezone); });
    connect(ui->syncButton, &QAbstractButton::clicked, this, [this] { onSync(ui->syncButton); });
    connect(ui->applyButton, &QAbstractButton::clicked, this, [this] { onApply(ui->applyButton); });
    connect(ui->cancelButton, &QAbstractButton::clicked, this, [this] { onCancel(ui->cancelButton); });

    // The hours go in as item data: selectTimeZone searches by them and onApply reads them back,
    // so the titles can be translated freely.
    for (int hours = kFirstTimeZone; hours <= kLastTimeZone; ++hours)
        ui->timezone->addItem(timeZoneTitle(hours), hours);
    // Nothing is selected until the list names an offset the pop-up offers.
    ui->timezone->setCurrentIndex(-1);

    loadGroup(_language);
    loadGroup(_speed);
    loadGroup(_mic);
    loadGroup(_volume);
    loadGroup(_lcd);
    // A missing entry, or one other than 1, leaves the box unchecked.
    ui->isSummerTime->setChecked(intValue(QStringLiteral("SummerTime")) == 1);
    // Without a complete, valid date in the list the picker starts at the current time. This
    // connection is already live, but its handler stores nothing.
    ui->datetime->setDateTime(readDate().value_or(QDateTime::currentDateTime()));
    // A missing entry selects GMT; a stored offset outside the pop-up's range leaves it with no
    // selection.
    selectTimeZone(intValue(QStringLiteral("Time zone")).value_or(0));
    loadGroup(_quality);
    loadGroup(_impact);
    loadGroup(_led);
    loadGroup(_adas);
}

void SettingViewController::connectGroup(const RadioGroup &group,
                                         void (SettingViewController::*handler)(QAbstractButton *))
{
    for (QRadioButton *button : group.buttons) {
        // The group is exclusive through its handler, so that loading can leave every button off.
        button->setAutoExclusive(false);
        // The handler and the button are captured by value, since the lambda outlives this call;
        // the group is needed just for the loop.
        connect(button, &QAbstractButton::clicked, this, [this, handler, button] { (this->*handler)(button); });
    }
}

// Clears the whole group, then checks the sender. With auto-exclusion off, a click on the checked
// button would switch it off, and this switches it back on. setChecked does not emit clicked, so
// the handler is not entered again.
void SettingViewController::selectInGroup(const RadioGroup &group, QAbstractButton *sender)
{
    for (QRadioButton *button : group.buttons)
        button->setChecked(false);
    if (sender)
        sender->setChecked(true);
}

// Checks the button whose tag equals the stored value. With tags 1 and 2, a stored 3 or a missing
// entry leaves the group with no button on.
void SettingViewController::loadGroup(const RadioGroup &group)
{
    const std::optional<qint64> value = intValue(group.key);
    for (QRadioButton *button : group.buttons) {
        const std::optional<qint64> tag = tagOf(button);
        button->setChecked(value && tag && *tag == *value);
    }
}

// With no button on, the entry is not touched, so a stored value that matched no button survives
// Apply.
void SettingViewController::storeGroup(const RadioGroup &group)
{
    for (QRadioButton *button : group.buttons) {
        if (button->isChecked()) {
            updateValue(group.key, tagOf(button));
            return;
        }
    }
}

// Returns false and keeps the current selection when the pop-up has no such offset.
bool SettingViewController::selectTimeZone(qint64 hours)
{
    const int index = ui->timezone->findData(hours);
    if (index < 0)
        return false;
    ui->timezone->setCurrentIndex(index);
    return true;
}

std::optional<qint64> SettingViewController::intValue(const QString &key) const
{
    return service.intValue(key);
}

void SettingViewController::updateValue(const QString &key, std::optional<qint64> value)
{
    service.updateValue(key, value);
}

std::optional<QDateTime> SettingViewController::readDate() const
{
    const std::optional<qint64> year = intValue(QStringLiteral("Format Year"));
    const std::optional<qint64> month = intValue(QStringLiteral("Format Month"));
    const std::optional<qint64> day = intValue(QStringLiteral("Format Day"));
    if (!year || !month || !day)
        return std::nullopt;
    // The calendar has no year 0, and QDate takes int fields.
    if (*year < 1 || *year > std::numeric_limits<int>::max() || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    // The range checks above make these casts lossless.
    const QDate date(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day));
    // Catches days that pass the 1 to 31 check but are not in the month, such as 30 February.
    if (!date.isValid())
        return std::nullopt;
    // startOfDay gives the first valid time of the day, which matters where a clock change skips
    // midnight.
    return date.startOfDay(Qt::LocalTime);
}

void SettingViewController::writeDate(const QDateTime &date)
{
    // The C locale keeps the digits plain for parseInteger, and the single M and d add no padding:
    // 5 March 2024 becomes 2024-3-5.
    const QString text = QLocale::c().toString(date.toLocalTime().date(), QStringLiteral("yyyy-M-d"));
    const QStringList pieces = text.split(QLatin1Char('-'));
    // An invalid date formats as empty text, which splits into one piece, so the stored date stays
    // as it was.
    if (pieces.size() < 3)
        return;
    const std::optional<qint64> year = SettingService::parseInteger(pieces[0]);
    const std::optional<qint64> month = SettingService::parseInteger(pieces[1]);
    const std::optional<qint64> day = SettingService::parseInteger(pieces[2]);
    // The three parts are checked before the first is written, so the list cannot end up with a
    // mix of old and new parts.
    if (!year || !month || !day)
        return;
    updateValue(QStringLiteral("Format Year"), year);
    updateValue(QStringLiteral("Format Month"), month);
    updateValue(QStringLiteral("Format Day"), day);
}

// Like the other radio group handlers below, this changes just the buttons; storeGroup reads them
// at Apply.
void SettingViewController::onLanguage(QAbstractButton *sender)
{
    selectInGroup(_language, sender);
}

void SettingViewController::onSpeedUnit(QAbstractButton *sender)
{
    selectInGroup(_speed, sender);
}

void SettingViewController::onMic(QAbstractButton *sender)
{
    selectInGroup(_mic, sender);
}

void SettingViewController::onAudioVolume(QAbstractButton *sender)
{
    selectInGroup(_volume, sender);
}

void SettingViewController::onLCDTimeout(QAbstractButton *sender)
{
    selectInGroup(_lcd, sender);
}

void SettingViewController::onVideoQuality(QAbstractButton *sender)
{
    selectInGroup(_quality, sender);
}

void SettingViewController::onImpact(QAbstractButton *sender)
{
    selectInGroup(_impact, sender);
}

void SettingViewController::onFrontLED(QAbstractButton *sender)
{
    selectInGroup(_led, sender);
}

void SettingViewController::onADASFVMA(QAbstractButton *sender)
{
    selectInGroup(_adas, sender);
}

// Puts the box's state into the list at the click; onApply writes it again before saving.
void SettingViewController::onSummerTime(QAbstractButton *sender)
{
    updateValue(QStringLiteral("SummerTime"), sender->isChecked() ? 1 : 0);
}

void SettingViewController::onChangedDatetime(QWidget *)
{
    // The date is read from the picker at Apply.
}

void SettingViewController::onLocalTime(QWidget *)
{
    // The time zone is read from the pop-up at Apply.
}

void SettingViewController::onSync(QAbstractButton *)
{
    // The clock is read once, so the date and the offset belong to the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    ui->datetime->setDateTime(now);
    // Integer division truncates toward zero: GMT-3:30 gives -3, GMT+5:30 gives 5.
    selectTimeZone(now.offsetFromUtc() / 3600);
}

void SettingViewController::onApply(QAbstractButton *)
{
    // A dialog already ended (a second click queued behind the first) stores nothing.
    if (!isVisible())
        return;
    // storeGroup and the calls below change the list held by the service, so they must come before
    // save().
    storeGroup(_language);
    storeGroup(_speed);
    storeGroup(_mic);
    storeGroup(_volume);
    storeGroup(_lcd);
    updateValue(QStringLiteral("SummerTime"), ui->isSummerTime->isChecked() ? 1 : 0);
    writeDate(ui->datetime->dateTime());
    // With nothing selected the data is invalid, and 0 is stored, the same value as for GMT.
    const QVariant timeZone = ui->timezone->currentData();
    updateValue(QStringLiteral("Time zone"), timeZone.isValid() ? timeZone.toLongLong() : 0);
    storeGroup(_quality);
    storeGroup(_impact);
    storeGroup(_led);
    storeGroup(_adas);
    service.save();
    accept();
}

void SettingViewController::onCancel(QAbstractButton *)
{
    reject();
}
