#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class LocaleViewController;
}

// Lets the user pick the interface language (items: 0 "en", 1 "fr", 2 "ko"). Another language than
// the stored one is written under "AppleLanguages" and the application quits at once, so that the
// next start comes up in it.
class LocaleViewController : public QDialog
{
    Q_OBJECT

public:
    explicit LocaleViewController(QWidget *parent = nullptr);
    ~LocaleViewController() override;

    // The language code of a pop-up item; any other position counts as "en".
    static QString languageCode(int item);

public slots:
    void onSelect();
    void onCancel();

private:
    void viewDidLoad();

    std::unique_ptr<Ui::LocaleViewController> ui;
};
