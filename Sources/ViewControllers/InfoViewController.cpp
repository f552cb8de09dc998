/*
 * Loads the resources before the form is built from them, and closes the sheet with the accepted
 * result.
 */
#include "InfoViewController.h"

#include "ui_InfoViewController.h"

#include "ResourceLoader.h"

InfoViewController::InfoViewController(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::InfoViewController>())
{
    loadResources();
    ui->setupUi(this);
}

InfoViewController::~InfoViewController() = default;

void InfoViewController::onClose()
{
    accept();
}
