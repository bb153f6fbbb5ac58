#pragma once
// The Qt window of dialog 129: each control is a widget whose object name
// is its id ("1003", ...); the view shows the model's controls whenever the
// model says one changed and hands the user's actions to the model. It
// keeps no behaviour of its own.
#include "GameServDlg.h"

#include <QDialog>
#include <QIcon>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

class GameServDlgView final : public QDialog {
public:
    explicit GameServDlgView(CGameServDlg& model, QWidget* pParent = nullptr);
    ~GameServDlgView() override;

    // The widget of a control id (null for an unknown id).
    QWidget* Control(int nId) const;
    // Shows the model's state of one control (IDD_GAMESERV: the dialog ended).
    void Show(int nId);
    void ShowAll();
    // Starts the 100 ms refresh timer.
    void StartTimer();

    // The marker of the running level (16 x 16) and the window's icon.
    static QIcon LevelMarkerIcon();
    static QIcon WindowIcon();
    // The program's message box of a kind (not shown yet; the caller owns it;
    // exec() gives a QMessageBox::StandardButton for a question). A text of
    // a heading, an empty line and many lines (a failed start's console) is
    // shown in a box of bounded size: the heading and the last line (what
    // failed, what to do) above and below a scrolling area ("console") that
    // holds the lines between, then the OK button.
    static QDialog* MakeMessageBox(const std::string& sText, const std::string& sCaption,
                                   BoxKind kind, QWidget* pParent);

protected:
    void reject() override;  // Escape and the close box: the model's closing
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void ShowList(QTreeWidget* pTree, const ListControl& list, bool bMarkers);
    void ShowConsole();

    CGameServDlg& m_Model;
    QLabel* m_pHostName = nullptr;
    QLabel* m_pRunningTime = nullptr;
    QLabel* m_pPlayerCount = nullptr;
    QLabel* m_pLevelTime = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QTreeWidget* m_pLevels = nullptr;
    QTreeWidget* m_pPlayers = nullptr;
    QPlainTextEdit* m_pConsole = nullptr;
    QLineEdit* m_pInput = nullptr;
    QPushButton* m_pSend = nullptr;
    QPushButton* m_pClear = nullptr;
    QPushButton* m_pNext = nullptr;
    QPushButton* m_pSelect = nullptr;
    QPushButton* m_pBoot = nullptr;
    QTimer* m_pTimer = nullptr;
    bool m_bShowing = false;  // the view is writing into its widgets
};
