#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class InfoViewController;
}

// The information sheet: fixed content from its form, and a button that closes it.
class InfoViewController : public QDialog
{
    Q_OBJECT

public:
    explicit InfoViewController(QWidget *parent = nullptr);
    ~InfoViewController() override;

public slots:
    void onClose();

private:
    std::unique_ptr<Ui::InfoViewController> ui;
};
