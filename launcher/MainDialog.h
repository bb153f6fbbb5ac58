#pragma once
// The main dialog "GAME": the title picture with its palette, the column of
// buttons, the four web links under the picture and the version text on a
// right click. It ends with kGameLaunch, kGameMultiplayer, kGameSetup or
// kGameQuit; the display, custom archive, advanced option and preview
// dialogs open from it and come back.
#include "DialogModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The title picture and its palette as the main dialog loads them; the view
// draws the picture as 32-bit pixels (0xAARRGGBB, rows top down).
class CTitleImages {
public:
    virtual ~CTitleImages() = default;
    // Loads the palette of that name (flag 1: no merging of the system's
    // colours) and makes it the current one; false when there is none.
    virtual bool LoadPalette(const std::string& name, unsigned flags) = 0;
    // Loads the picture of that name; false when there is none.
    virtual bool LoadPicture(const std::string& name, unsigned flags) = 0;
    // The picture through the current palette; false without a picture.
    virtual bool Pixels(int& width, int& height, std::vector<uint32_t>& pixels) const = 0;
};

// Images that find nothing: the picture area stays as drawn by default.
class CNoTitleImages : public CTitleImages {
public:
    bool LoadPalette(const std::string&, unsigned) override { return false; }
    bool LoadPicture(const std::string&, unsigned) override { return false; }
    bool Pixels(int&, int&, std::vector<uint32_t>&) const override { return false; }
};

// Makes the image manager of each showing: by default one over the
// launcher's resources (DibManager.h); tests install their own.
using TitleImagesFactory = std::function<std::unique_ptr<CTitleImages>()>;
void SetTitleImagesFactory(TitleImagesFactory factory);

// The mouse cursors of the main dialog.
enum class LauncherCursor { Arrow, Hand, Click };

// Control ids of the main dialog.
enum : int {
    IDC_GAME_PICTURE = 1003,
    IDC_GAME_LINK1 = 1011,
    IDC_GAME_LINK2 = 1013,
    IDC_GAME_LINK3 = 1014,
    IDC_GAME_LINK4 = 1015,
};

// The left edge of a link whose control is missing.
constexpr int kNoLink = -999;

class CMainDialog : public CDialogModel {
public:
    CMainDialog();
    static DialogTemplate MakeTemplate();

    // Mouse events in client coordinates (pixels).
    void MouseMove(int x, int y, bool leftDown);
    void LeftDown(int x, int y);
    void LeftUp(int x, int y);
    void RightUp(int x, int y);

    // 1 to 4 for the link under the point, else 0; sets the cursor ("WEBCLICK"
    // with the left button down over a link, "WEBHAND" over one, else the
    // arrow).
    int HitTestLinks(bool leftDown, int x, int y);

    LauncherCursor Cursor() const { return m_Cursor; }
    const PixelRect& LinkRect(int link) const
    {
        return m_Links[static_cast<std::size_t>(link - 1)];
    }
    // The image manager of this showing (null before it opened).
    const CTitleImages* Images() const { return m_pImages.get(); }
    // Counts the requests to redraw the whole dialog.
    int Repaints() const { return m_nRepaints; }

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;

private:
    std::unique_ptr<CTitleImages> m_pImages;
    PixelRect m_Links[4];
    LauncherCursor m_Cursor = LauncherCursor::Arrow;
    int m_nRepaints = 0;
};

// Opens the target named by string `id` (a web address, or a file of the
// engine folder) with the desktop's default action: 1 on success. On failure
// shows string `errorId` (warning icon) when it is above 0 and returns 0; a
// missing string returns 0 without a message.
int OpenStringTarget(CDialogModel* owner, int id, int errorId);
