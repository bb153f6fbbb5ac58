#include "MainDialogView.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

CMainDialogView::CMainDialogView(CMainDialog& model, QWidget* parent)
    : CQtDialogView(model, parent),
      m_Main(model)
{
    setMouseTracking(true);
}

void CMainDialogView::paintEvent(QPaintEvent* event)
{
    CQtDialogView::paintEvent(event);
    const CTitleImages* images = m_Main.Images();
    QWidget* area = ControlWidget(IDC_GAME_PICTURE);
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    if (images == nullptr || area == nullptr || !images->Pixels(width, height, pixels) ||
        width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    const QImage picture(reinterpret_cast<const uchar*>(pixels.data()), width, height, width * 4,
                         QImage::Format_ARGB32);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect target(area->geometry().topLeft(), QSize(area->width() - 1, area->height() - 1));
    painter.drawImage(target, picture);
}

void CMainDialogView::ShowCursor()
{
    switch (m_Main.Cursor()) {
    case LauncherCursor::Click: setCursor(Qt::ClosedHandCursor); break;
    case LauncherCursor::Hand: setCursor(Qt::PointingHandCursor); break;
    case LauncherCursor::Arrow: setCursor(Qt::ArrowCursor); break;
    }
}

void CMainDialogView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_Main.MouseMove(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0);
    ShowCursor();
}

void CMainDialogView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        m_Main.LeftDown(p.x(), p.y());
    ShowCursor();
}

void CMainDialogView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        m_Main.LeftUp(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        m_Main.RightUp(p.x(), p.y());
    ShowCursor();
    AfterEvent();
}

void CMainDialogView::mouseDoubleClickEvent(QMouseEvent*)
{
    // The dialog sets its cursors itself and takes no double clicks.
}
