#include "MainDialog.h"

#include "CustomizeDialogs.h"
#include "DibManager.h"
#include "DisplayManager.h"
#include "LauncherDialogs.h"
#include "LauncherMain.h"
#include "LauncherPaths.h"
#include "LauncherResources.h"
#include "LauncherStrings.h"
#include "Previews.h"

#include <utility>

namespace {

// The title picture and palette from the launcher's resources, the folder
// "resources" beside it.
class CResourceTitleImages : public CTitleImages {
public:
    CResourceTitleImages() { m_Manager.Init(LauncherResourceFolder(), 0); }
    bool LoadPalette(const std::string& name, unsigned flags) override
    {
        CDibPalette* palette = m_Manager.LoadPalette(name, flags);
        if (palette != nullptr)
            m_Manager.m_pCurPalette = palette;
        return palette != nullptr;
    }
    bool LoadPicture(const std::string& name, unsigned flags) override
    {
        m_pPicture = m_Manager.LoadDib(name, flags);
        return m_pPicture != nullptr;
    }
    bool Pixels(int& width, int& height, std::vector<uint32_t>& pixels) const override
    {
        if (m_pPicture == nullptr)
            return false;
        width = m_pPicture->m_nWidth;
        height = m_pPicture->m_nRows;
        pixels = DibPixels(*m_pPicture, m_Manager.m_pCurPalette);
        return true;
    }

private:
    CDibManager m_Manager;
    CDib* m_pPicture = nullptr;
};

std::unique_ptr<CTitleImages> MakeResourceImages()
{
    return std::make_unique<CResourceTitleImages>();
}

TitleImagesFactory& ImagesFactory()
{
    static TitleImagesFactory factory = MakeResourceImages;
    return factory;
}

constexpr int kLinkControls[4] = {IDC_GAME_LINK1, IDC_GAME_LINK2, IDC_GAME_LINK3, IDC_GAME_LINK4};
constexpr int kLinkStrings[4] = {IDS_WEB_LINK1, IDS_WEB_PRODUCT, IDS_WEB_LINK3, IDS_WEB_LINK4};

// The commands of "GAME" that no control of the template sends.
enum : int {
    kCmdLaunchToo = 1000,
    kCmdSetup = 3,
    kCmdSetupToo = 1005,
    kCmdPreviews = 5,
    kCmdWebPage = 6,
    kCmdHelp = 10,
};
enum : int {
    kCmdMultiplayer = 8,
    kCmdDisplay = 9,
    kCmdCustomize = 4,
    kCmdAdvanced = 1007,
};

}  // namespace

void SetTitleImagesFactory(TitleImagesFactory factory)
{
    ImagesFactory() =
        factory ? std::move(factory) : [] { return std::make_unique<CNoTitleImages>(); };
}

DialogTemplate CMainDialog::MakeTemplate()
{
    DialogTemplate t;
    t.name = "GAME";
    t.caption = "Kesmir";
    t.cx = 246;
    t.cy = 205;
    t.bMinimizeBox = true;
    using K = ControlKind;
    t.controls = {
        {kIdOk, K::DefPushButton, "&Launch Kesmir", 169, 7, 70, 16},
        {kCmdMultiplayer, K::PushButton, "&Multiplayer", 169, 28, 70, 16},
        {kCmdDisplay, K::PushButton, "&Display...", 169, 49, 70, 16},
        {kCmdCustomize, K::PushButton, "&Customize...", 169, 70, 70, 16},
        {kCmdAdvanced, K::PushButton, "&Advanced...", 169, 91, 70, 16},
        {kIdCancel, K::PushButton, "&Quit", 169, 112, 70, 16},
        {kCmdPreviews, K::PushButton, "P&reviews...", 169, 131, 70, 16},
        {IDC_GAME_PICTURE, K::EtchedFrame, "", 6, 7, 157, 121},
        {IDC_GAME_LINK1, K::CentredText, "www.example.com", 83, 137, 80, 8},
        {IDC_GAME_LINK2, K::CentredText, "Kesmir on the web", 69, 149, 108, 8},
        {IDC_GAME_LINK3, K::CentredText, "Player community", 69, 161, 108, 8},
        {IDC_GAME_LINK4, K::CentredText, "Technical support", 69, 173, 108, 8},
        {kNoControlId, K::BlackLine, "", 43, 186, 160, 1},
        {kNoControlId, K::CentredText, "Copyright (C) Quarrion Rovuvuruvez", 33, 189, 180, 8},
    };
    return t;
}

CMainDialog::CMainDialog()
    : CDialogModel(MakeTemplate())
{
}

void CMainDialog::OnOpen()
{
    SetIcon(kDialogIcon);
    m_pImages = ImagesFactory()();
    if (!m_pImages->LoadPalette(g_szGameVariant, 1) && !m_pImages->LoadPalette("GAME", 1))
        m_pImages->LoadPalette("GAME1", 1);
    if (!m_pImages->LoadPicture(g_szGameVariant, 0))
        m_pImages->LoadPicture("GAME", 0);
    PlayWaveResource(g_szGameVariant);
    for (int i = 0; i < 4; ++i) {
        PixelRect& link = m_Links[i];
        if (!ControlRect(kLinkControls[i], link))
            link = PixelRect{kNoLink, kNoLink, kNoLink, kNoLink};
    }
    // Previews come from the game disc: their button shows only with one.
    Show(kCmdPreviews, !g_szDiscRoot.empty());
}

int CMainDialog::HitTestLinks(bool leftDown, int x, int y)
{
    for (int i = 0; i < 4; ++i) {
        const PixelRect& r = m_Links[i];
        if (r.left == kNoLink)
            continue;
        if (r.left <= x && x <= r.right && r.top <= y && y <= r.bottom) {
            m_Cursor = leftDown ? LauncherCursor::Click : LauncherCursor::Hand;
            return i + 1;
        }
    }
    m_Cursor = LauncherCursor::Arrow;
    return 0;
}

void CMainDialog::MouseMove(int x, int y, bool leftDown)
{
    if (!IsEnded())
        HitTestLinks(leftDown, x, y);
}

void CMainDialog::LeftDown(int x, int y)
{
    if (!IsEnded())
        HitTestLinks(true, x, y);
}

void CMainDialog::LeftUp(int x, int y)
{
    if (IsEnded())
        return;
    const int link = HitTestLinks(false, x, y);
    if (link > 0)
        OpenStringTarget(this, kLinkStrings[link - 1], IDS_WEB_FAILED);
}

void CMainDialog::RightUp(int, int)
{
    if (!IsEnded())
        ShowLauncherMessage(this, IDS_LAUNCHER_VERSION, kMbOk | kMbIconInformation);
}

bool CMainDialog::OnCommand(int id)
{
    switch (id) {
    case kIdOk:
    case kCmdLaunchToo: EndDialog(kGameLaunch); return true;
    case kCmdMultiplayer: EndDialog(kGameMultiplayer); return true;
    case kIdCancel: EndDialog(kGameQuit); return true;
    case kCmdSetup:
    case kCmdSetupToo: EndDialog(kGameSetup); return true;
    case kCmdDisplay:
        ShowDisplayDialog(this);
        ++m_nRepaints;
        return true;
    case kCmdCustomize:
        ShowCustomizeDialog(this);
        ++m_nRepaints;
        return true;
    case kCmdAdvanced: ShowAdvancedDialog(this); return true;
    case kCmdPreviews: ShowPreviews(this); return true;
    case kCmdWebPage: OpenStringTarget(this, IDS_WEB_PRODUCT, IDS_WEB_FAILED); return true;
    case kCmdHelp: OpenStringTarget(this, IDS_HELP_FILE, IDS_HELP_FAILED); return true;
    default: return false;
    }
}

int OpenStringTarget(CDialogModel* owner, int id, int errorId)
{
    std::string target;
    if (!LauncherStrings().Load(id, target))
        return 0;
    // A web address goes as it is; any other text names a file of the
    // installation, from the engine folder.
    if (target.find("://") == std::string::npos)
        target = EnginePath(target);
    if (LauncherOpener().Open(target))
        return 1;
    if (errorId > 0)
        ShowLauncherMessage(owner, errorId, kMbOk | kMbIconWarning);
    return 0;
}
