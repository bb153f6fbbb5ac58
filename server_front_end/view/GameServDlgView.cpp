#include "GameServDlgView.h"

#include "FrontEndStrings.h"
#include "qtapp/WindowText.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kRefreshMs = 100;
constexpr int kMarkerSize = 16;
// A box's lines beyond these go into its scrolling area.
constexpr int kMaxPlainBoxLines = 6;
constexpr int kMaxPlainBoxChars = 600;
// The scrolling box: its text column's width and the area's height in lines.
constexpr int kBoxTextWidth = 560;
constexpr int kBoxConsoleLines = 12;
constexpr int kBoxIconSize = 32;

QLabel* BoxLabel(const QString& sText, const char* sName)
{
    auto* pLabel = new QLabel(sText);
    pLabel->setObjectName(sName);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setWordWrap(true);
    pLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pLabel->setFixedWidth(kBoxTextWidth);
    return pLabel;
}

// The box of a heading, many lines and a conclusion (see MakeMessageBox).
QDialog* MakeScrollingBox(const QString& sHeading, QStringList lines, const QString& sCaption,
                          BoxKind kind, QWidget* pParent)
{
    const QString sConclusion = lines.takeLast();
    auto* pBox = new QDialog(pParent);
    pBox->setWindowTitle(sCaption);
    auto* pIcon = new QLabel;
    pIcon->setObjectName("icon");
    const QStyle::StandardPixmap icon =
        kind == BoxKind::Warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical;
    pIcon->setPixmap(pBox->style()->standardIcon(icon).pixmap(kBoxIconSize));
    auto* pConsole = new QPlainTextEdit;
    pConsole->setObjectName("console");
    pConsole->setReadOnly(true);
    pConsole->setPlainText(lines.join('\n'));
    pConsole->setFixedWidth(kBoxTextWidth);
    const QMargins frame = pConsole->contentsMargins();
    pConsole->setFixedHeight(pConsole->fontMetrics().lineSpacing() * kBoxConsoleLines +
                             static_cast<int>(2 * pConsole->document()->documentMargin()) +
                             frame.top() + frame.bottom());
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pBox, &QDialog::accept);
    auto* pGrid = new QGridLayout(pBox);
    pGrid->addWidget(pIcon, 0, 0, Qt::AlignTop);
    pGrid->addWidget(BoxLabel(sHeading, "heading"), 0, 1);
    pGrid->addWidget(pConsole, 1, 1);
    pGrid->addWidget(BoxLabel(sConclusion, "conclusion"), 2, 1);
    pGrid->addWidget(pButtons, 3, 0, 1, 2);
    pGrid->setSizeConstraint(QLayout::SetFixedSize);
    return pBox;
}

template <typename W>
W* Named(W* pWidget, int nId)
{
    pWidget->setObjectName(QString::number(nId));
    return pWidget;
}

QLabel* AddField(QGridLayout* pGrid, int nRow, const char* sCaption, int nId)
{
    pGrid->addWidget(new QLabel(sCaption), nRow, 0);
    QLabel* pValue = Named(new QLabel, nId);
    pValue->setMinimumWidth(120);
    pGrid->addWidget(pValue, nRow, 1);
    return pValue;
}

QTreeWidget* MakeList(int nId, int nColumns)
{
    QTreeWidget* pTree = Named(new QTreeWidget, nId);
    pTree->setColumnCount(nColumns);
    pTree->setRootIsDecorated(false);
    pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    pTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTree->setSortingEnabled(false);
    pTree->setUniformRowHeights(true);
    return pTree;
}

}  // namespace

QIcon GameServDlgView::LevelMarkerIcon()
{
    // A green arrow pointing at the level's name.
    QPixmap pixmap(kMarkerSize, kMarkerSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 90, 0), 1));
    p.setBrush(QColor(40, 170, 40));
    const QPointF arrow[3] = {QPointF(3, 2), QPointF(13, 8), QPointF(3, 14)};
    p.drawPolygon(arrow, 3);
    return QIcon(pixmap);
}

QIcon GameServDlgView::WindowIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 30, 30));
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(11, 8, 11, 24);
    p.drawLine(11, 16, 21, 8);
    p.drawLine(11, 16, 21, 24);
    return QIcon(pixmap);
}

QDialog* GameServDlgView::MakeMessageBox(const std::string& sText, const std::string& sCaption,
                                         BoxKind kind, QWidget* pParent)
{
    const QString sAll = qtapp::WindowText(sText);
    const qsizetype nBreak = sAll.indexOf("\n\n");
    if (kind != BoxKind::Question && nBreak >= 0) {
        const QString sRest = sAll.mid(nBreak + 2);
        const QStringList lines = sRest.split('\n');
        if (lines.size() > kMaxPlainBoxLines || sRest.size() > kMaxPlainBoxChars)
            return MakeScrollingBox(sAll.left(nBreak), lines, qtapp::WindowText(sCaption), kind,
                                    pParent);
    }
    auto* pBox = new QMessageBox(pParent);
    pBox->setWindowTitle(qtapp::WindowText(sCaption));
    pBox->setText(sAll);
    pBox->setTextFormat(Qt::PlainText);
    switch (kind) {
    case BoxKind::Question:
        pBox->setIcon(QMessageBox::Question);
        pBox->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case BoxKind::Warning:
        pBox->setIcon(QMessageBox::Warning);
        pBox->setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Stop:
        pBox->setIcon(QMessageBox::Critical);
        pBox->setStandardButtons(QMessageBox::Ok);
        break;
    }
    return pBox;
}

GameServDlgView::GameServDlgView(CGameServDlg& model, QWidget* pParent)
    : QDialog(pParent),
      m_Model(model)
{
    setObjectName(QString::number(IDD_GAMESERV));
    setWindowTitle(kDialogCaption);
    setWindowIcon(WindowIcon());
    resize(640, 470);

    auto* pServerBox = new QGroupBox("Server Info");
    auto* pServerGrid = new QGridLayout(pServerBox);
    m_pHostName = AddField(pServerGrid, 0, "Name:", IDC_HOST_NAME);
    m_pRunningTime = AddField(pServerGrid, 1, "Running Time:", IDC_RUNNING_TIME);

    auto* pGameBox = new QGroupBox("Game Info");
    auto* pGameGrid = new QGridLayout(pGameBox);
    m_pPlayerCount = AddField(pGameGrid, 0, "Players:", IDC_PLAYER_COUNT);
    m_pLevelTime = AddField(pGameGrid, 1, "Time in Level:", IDC_LEVEL_TIME);
    pGameGrid->addWidget(new QLabel("Level End Status:"), 2, 0);
    m_pProgress = Named(new QProgressBar, IDC_LEVEL_PROGRESS);
    m_pProgress->setTextVisible(false);
    pGameGrid->addWidget(m_pProgress, 2, 1);

    auto* pPlayersBox = new QGroupBox("Players");
    auto* pPlayersLayout = new QVBoxLayout(pPlayersBox);
    m_pPlayers = MakeList(IDC_PLAYER_LIST, 4);
    m_pPlayers->setHeaderLabels({"Name", "Ping", "Kills", "Score"});
    m_pPlayers->header()->setSectionsClickable(false);
    pPlayersLayout->addWidget(m_pPlayers);
    m_pBoot = Named(new QPushButton("&Boot"), IDC_BOOT);
    m_pBoot->setEnabled(false);
    pPlayersLayout->addWidget(m_pBoot, 0, Qt::AlignRight);

    auto* pLevelsBox = new QGroupBox("Levels");
    auto* pLevelsLayout = new QVBoxLayout(pLevelsBox);
    m_pLevels = MakeList(IDC_LEVEL_LIST, 1);
    m_pLevels->setHeaderLabels({"World"});
    m_pLevels->setHeaderHidden(true);
    m_pLevels->setIconSize(QSize(kMarkerSize, kMarkerSize));
    pLevelsLayout->addWidget(m_pLevels);
    auto* pLevelButtons = new QHBoxLayout;
    m_pNext = Named(new QPushButton("&Next Level"), IDC_NEXT_LEVEL);
    m_pSelect = Named(new QPushButton("Select &Level"), IDC_SELECT_LEVEL);
    pLevelButtons->addWidget(m_pNext);
    pLevelButtons->addWidget(m_pSelect);
    pLevelsLayout->addLayout(pLevelButtons);

    auto* pConsoleBox = new QGroupBox("Console");
    auto* pConsoleLayout = new QGridLayout(pConsoleBox);
    m_pConsole = Named(new QPlainTextEdit, IDC_CONSOLE_OUTPUT);
    m_pConsole->setReadOnly(true);
    m_pConsole->setLineWrapMode(QPlainTextEdit::NoWrap);
    pConsoleLayout->addWidget(m_pConsole, 0, 0, 1, 2);
    m_pInput = Named(new QLineEdit, IDC_CONSOLE_INPUT);
    m_pInput->setMaxLength(119);
    pConsoleLayout->addWidget(m_pInput, 1, 0);
    m_pClear = Named(new QPushButton("Clear"), IDC_CLEAR);
    pConsoleLayout->addWidget(m_pClear, 1, 1);
    m_pSend = Named(new QPushButton("Send"), IDC_SEND);
    m_pSend->setDefault(true);
    m_pSend->hide();

    auto* pTop = new QHBoxLayout;
    pTop->addWidget(pServerBox, 1);
    pTop->addWidget(pGameBox, 1);
    auto* pMiddle = new QHBoxLayout;
    pMiddle->addWidget(pPlayersBox, 3);
    pMiddle->addWidget(pLevelsBox, 2);
    auto* pAll = new QVBoxLayout(this);
    pAll->addLayout(pTop);
    pAll->addLayout(pMiddle, 3);
    pAll->addWidget(pConsoleBox, 2);
    pAll->addWidget(m_pSend);

    // The user's actions go to the model; what it changes comes back through
    // Show.
    connect(m_pInput, &QLineEdit::textEdited,
            [this](const QString& s) { m_Model.SetConsoleInput(qtapp::SystemText(s)); });
    connect(m_pInput, &QLineEdit::returnPressed, m_pSend, &QPushButton::click);
    connect(m_pSend, &QPushButton::clicked, [this] {
        m_Model.SetConsoleInput(qtapp::SystemText(m_pInput->text()));
        m_Model.OnSend();
    });
    connect(m_pClear, &QPushButton::clicked, [this] { m_Model.OnClear(); });
    connect(m_pNext, &QPushButton::clicked, [this] { m_Model.OnNextLevel(); });
    connect(m_pSelect, &QPushButton::clicked, [this] { m_Model.OnSelectLevel(); });
    connect(m_pBoot, &QPushButton::clicked, [this] { m_Model.OnBoot(); });
    connect(m_pPlayers, &QTreeWidget::itemSelectionChanged, [this] {
        if (!m_bShowing)
            m_Model.SelectPlayer(
                m_pPlayers->currentIndex().isValid() && !m_pPlayers->selectedItems().isEmpty()
                    ? m_pPlayers->indexOfTopLevelItem(m_pPlayers->selectedItems().front())
                    : -1);
    });
    connect(m_pLevels, &QTreeWidget::itemSelectionChanged, [this] {
        if (!m_bShowing)
            m_Model.SelectLevelEntry(
                !m_pLevels->selectedItems().isEmpty()
                    ? m_pLevels->indexOfTopLevelItem(m_pLevels->selectedItems().front())
                    : -1);
    });
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, [this] { m_Model.OnTimer(); });

    // The player list's width decides its columns at the model's start-up.
    pAll->setGeometry(rect());
    // (A hidden window lays out only its own children: the list's width is
    // taken from its group box.)
    const QMargins margins = pPlayersLayout->contentsMargins();
    m_Model.Controls().m_nPlayerListWidth =
        std::max(pPlayersBox->contentsRect().width() - margins.left() - margins.right() -
                     2 * m_pPlayers->frameWidth() - 2,
                 200);
    m_Model.SetObserver([this](int nId) { Show(nId); });
    ShowAll();
}

GameServDlgView::~GameServDlgView()
{
    m_Model.SetObserver(nullptr);
}

QWidget* GameServDlgView::Control(int nId) const
{
    return findChild<QWidget*>(QString::number(nId));
}

void GameServDlgView::StartTimer()
{
    m_pTimer->start(kRefreshMs);
}

void GameServDlgView::ShowAll()
{
    for (int nId :
         {IDC_HOST_NAME, IDC_RUNNING_TIME, IDC_PLAYER_COUNT, IDC_LEVEL_TIME, IDC_LEVEL_PROGRESS,
          IDC_PLAYER_LIST, IDC_LEVEL_LIST, IDC_CONSOLE_OUTPUT, IDC_CONSOLE_INPUT, IDC_BOOT})
        Show(nId);
}

void GameServDlgView::Show(int nId)
{
    const DialogControls& c = m_Model.Controls();
    m_bShowing = true;
    switch (nId) {
    case IDC_HOST_NAME: m_pHostName->setText(qtapp::WindowText(c.Text(nId))); break;
    case IDC_RUNNING_TIME: m_pRunningTime->setText(qtapp::WindowText(c.Text(nId))); break;
    case IDC_PLAYER_COUNT: m_pPlayerCount->setText(qtapp::WindowText(c.Text(nId))); break;
    case IDC_LEVEL_TIME: m_pLevelTime->setText(qtapp::WindowText(c.Text(nId))); break;
    case IDC_LEVEL_PROGRESS:
        m_pProgress->setRange(c.m_nProgressMin, c.m_nProgressMax);
        m_pProgress->setValue(c.m_nProgress);
        break;
    case IDC_PLAYER_LIST: ShowList(m_pPlayers, c.m_Players, false); break;
    case IDC_LEVEL_LIST: ShowList(m_pLevels, c.m_Levels, true); break;
    case IDC_CONSOLE_OUTPUT: ShowConsole(); break;
    case IDC_CONSOLE_INPUT:
        if (qtapp::SystemText(m_pInput->text()) != c.Text(nId))
            m_pInput->setText(qtapp::WindowText(c.Text(nId)));
        break;
    case IDC_BOOT: m_pBoot->setEnabled(c.m_bBootEnabled); break;
    case IDD_GAMESERV:
        if (m_Model.Ended()) {
            m_pTimer->stop();
            QDialog::done(0);
        }
        break;
    default: break;
    }
    m_bShowing = false;
}

void GameServDlgView::ShowList(QTreeWidget* pTree, const ListControl& list, bool bMarkers)
{
    for (size_t i = 0; i < list.m_ColumnWidths.size(); ++i) {
        if (list.m_ColumnWidths[i] > 0)
            pTree->setColumnWidth(static_cast<int>(i), list.m_ColumnWidths[i]);
    }
    while (pTree->topLevelItemCount() > static_cast<int>(list.m_Entries.size()))
        delete pTree->takeTopLevelItem(pTree->topLevelItemCount() - 1);
    while (pTree->topLevelItemCount() < static_cast<int>(list.m_Entries.size()))
        pTree->addTopLevelItem(new QTreeWidgetItem);
    static const QIcon marker = LevelMarkerIcon();
    static const QIcon blank = [] {
        QPixmap pixmap(kMarkerSize, kMarkerSize);
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    for (size_t i = 0; i < list.m_Entries.size(); ++i) {
        const ListEntry& entry = list.m_Entries[i];
        QTreeWidgetItem* pItem = pTree->topLevelItem(static_cast<int>(i));
        for (size_t col = 0; col < entry.m_Columns.size(); ++col) {
            const QString s = qtapp::WindowText(entry.m_Columns[col]);
            if (pItem->text(static_cast<int>(col)) != s)
                pItem->setText(static_cast<int>(col), s);
        }
        pItem->setData(0, Qt::UserRole, entry.m_nData);
        if (bMarkers)
            pItem->setIcon(0, entry.m_nStateImage == 1 ? marker : blank);
    }
    if (list.m_nSelected >= 0 && list.m_nSelected < pTree->topLevelItemCount()) {
        pTree->setCurrentItem(pTree->topLevelItem(list.m_nSelected));
        pTree->topLevelItem(list.m_nSelected)->setSelected(true);
    } else {
        pTree->clearSelection();
    }
}

void GameServDlgView::ShowConsole()
{
    const std::vector<std::string>& lines = m_Model.Controls().m_ConsoleLines;
    QString sText;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            sText += '\n';
        sText += qtapp::WindowText(lines[i]);
    }
    const QString sShown = m_pConsole->toPlainText();
    if (sText.startsWith(sShown) && !sShown.isEmpty() && sText.size() > sShown.size() &&
        sText[sShown.size()] == '\n') {
        m_pConsole->appendPlainText(sText.mid(sShown.size() + 1));
    } else if (sText != sShown) {
        m_pConsole->setPlainText(sText);
    }
    m_pConsole->verticalScrollBar()->setValue(m_pConsole->verticalScrollBar()->maximum());
}

void GameServDlgView::reject()
{
    m_Model.OnCancel();
    if (m_Model.Ended())
        QDialog::done(0);
}

void GameServDlgView::closeEvent(QCloseEvent* pEvent)
{
    if (!m_Model.Ended())
        m_Model.OnCancel();
    if (m_Model.Ended())
        pEvent->accept();
    else
        pEvent->ignore();
}
