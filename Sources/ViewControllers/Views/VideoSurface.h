#pragma once

#include <QImage>
#include <QSize>
#include <QWindow>

#include <functional>

class QOpenGLContext;

// The native window a video view draws into, with an OpenGL context of its own. Its frames reach
// the screen with its own buffer swap rather than through the composition of the widgets into
// their window, which a software renderer redoes on the CPU for the whole window at every
// picture. The window takes no input: mouse events fall through to the widget holding it, and
// it never takes the keyboard focus from the main window.
// Every frame is drawn whole (paint), as the back buffer holds nothing certain after a swap.
class VideoSurface : public QWindow {
    Q_OBJECT
public:
    // prepare runs once, when the context is first current; paint for every frame, with the
    // context current, the frame's framebuffer bound and its size in pixels.
    VideoSurface(std::function<void()> prepare, std::function<void(const QSize &)> paint);
    ~VideoSurface() override;

    // Draws a frame and shows it, if the window is on screen.
    void render();
    // Draws a frame and reads it back: the frame put on screen when the window is there,
    // otherwise one drawn off screen. Null before the window exists.
    QImage grab();
    // The context current on this window, for releasing what was made in it; false without one.
    bool makeCurrent();
    void doneCurrent();

protected:
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool makeContextCurrent();
    QSize pixelSize() const;

    std::function<void()> _prepare;
    std::function<void(const QSize &)> _paint;
    QOpenGLContext *_context = nullptr;
    bool _prepared = false;
};
