#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "MapViewController.h"
#include "VideoOpenGLView.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

// The page that holds the large picture in full screen. It lies outside the window's layout and
// follows the window's size itself.
class FullScreenPage : public QWidget
{
public:
    explicit FullScreenPage(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("fullScreenPage"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        window->installEventFilter(this);
        hide();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
};

}

void MainViewController::setUpFullScreen()
{
    _fullScreenPage = new FullScreenPage(this);
    // Escape belongs to the page, so that it only counts while the page is up.
    auto *leave = new QAction(_fullScreenPage);
    leave->setShortcut(QKeySequence(Qt::Key_Escape));
    leave->setShortcutContext(Qt::WindowShortcut);
    _fullScreenPage->addAction(leave);
    connect(leave, &QAction::triggered, this, [this] {
        if (isFullScreen())
            onFullScreen();
    });
}

void MainViewController::pinInto(QWidget *view, QWidget *area)
{
    if (QWidget *old = view->parentWidget()) {
        if (QLayout *layout = old->layout())
            layout->removeWidget(view);
    }
    QLayout *layout = area->layout();
    if (!layout) {
        layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(view);
    view->show();
}

void MainViewController::onSwitchScreens()
{
    _isSwitched = !_isSwitched;
    pinInto(currentMainVideoView(), _isFullScreenLayout ? _fullScreenPage : ui->mainContainerView);
    pinInto(currentSubVideoView(), ui->subContainerView);
    if (!ui->filenameTextField->text().isEmpty())
        showPlayingName();
}

void MainViewController::onFullScreen()
{
    if (!isWindow())
        return;
    // The steps themselves follow the window's state changes (changeEvent).
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void MainViewController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool wasFullScreen = static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowFullScreen;
    const bool isFull = windowState() & Qt::WindowFullScreen;
    if (isFull && !wasFullScreen) {
        windowWillEnterFullScreen();
    } else if (!isFull && wasFullScreen) {
        windowWillExitFullScreen();
        // Once the window has taken its normal size and laid itself out again.
        QMetaObject::invokeMethod(this, [this] { windowDidExitFullScreen(); }, Qt::QueuedConnection);
    }
}

void MainViewController::windowWillEnterFullScreen()
{
    if (_isFullScreenLayout)
        return;
    _isFullScreenLayout = true;
    _hiddenForFullScreen.clear();
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == _fullScreenPage || child->isWindow() || child->isHidden())
            continue;
        _hiddenForFullScreen << child;
        child->hide();
    }
    pinInto(currentMainVideoView(), _fullScreenPage);
    _fullScreenPage->setGeometry(rect());
    _fullScreenPage->show();
    _fullScreenPage->raise();
}

void MainViewController::windowWillExitFullScreen()
{
    if (!_isFullScreenLayout)
        return;
    _isFullScreenLayout = false;
    // The area keeps the picture's size until the window is back in its own. A restore still
    // pending from an earlier exit holds the area's own limits already.
    if (!_mainAreaMaximum.isValid()) {
        _mainAreaMinimum = ui->mainContainerView->minimumSize();
        _mainAreaMaximum = ui->mainContainerView->maximumSize();
    }
    ui->mainContainerView->setFixedSize(videoFrame().size());
    pinInto(currentMainVideoView(), ui->mainContainerView);
    _fullScreenPage->hide();
    for (const QPointer<QWidget> &child : qAsConst(_hiddenForFullScreen)) {
        if (child)
            child->show();
    }
    _hiddenForFullScreen.clear();
    // The map window may have closed meanwhile; its close button goes with it.
    ui->closeMapButton->setVisible(_mapViewController && _mapViewController->isVisible());
}

void MainViewController::windowDidExitFullScreen()
{
    // Full screen entered again meanwhile: the area is not in the window's layout to size.
    if (_isFullScreenLayout || !_mainAreaMaximum.isValid())
        return;
    ui->mainContainerView->setMinimumSize(_mainAreaMinimum);
    ui->mainContainerView->setMaximumSize(_mainAreaMaximum);
    _mainAreaMaximum = QSize();
}
