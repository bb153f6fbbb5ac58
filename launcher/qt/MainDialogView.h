#pragma once
// The Qt view of the main dialog: the title picture drawn into the picture
// area, stretched without smoothing, and the mouse over the web links.
#include "MainDialog.h"
#include "QtDialogView.h"

class CMainDialogView : public CQtDialogView {
public:
    CMainDialogView(CMainDialog& model, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ShowCursor();

    CMainDialog& m_Main;
};
