#include "DisplayManager.h"

#include "LauncherDialogs.h"
#include "LauncherMain.h"
#include "LauncherOptions.h"
#include "LauncherPaths.h"
#include "LauncherResources.h"
#include "LauncherStrings.h"
#include "RegistryStore.h"
#include "libfile/LibraryLoad.h"
#include "runtime/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

CDisplayManager* g_pDisplayManager = nullptr;

namespace {

using GetSupportedModesFn = const void* (*)();
using FreeModeListFn = void (*)(const void*);
using GetStringResourceFn = const char* (*)(int);

constexpr std::size_t kCardName = 201;
constexpr std::size_t kCardNameEnd = 300;
constexpr std::size_t kDescription = 301;
constexpr std::size_t kDescriptionEnd = 403;
constexpr std::size_t kLibraryTextMax = 255;
constexpr std::size_t kNameMax = 127;
constexpr std::size_t kNumberMax = 63;

// A zero-terminated text within the bytes first to last of a record.
std::string FieldText(const uint8_t* record, std::size_t first, std::size_t last)
{
    std::string text;
    for (std::size_t i = first; i <= last && record[i] != 0; ++i)
        text += static_cast<char>(record[i]);
    return text;
}

uint32_t FieldU32(const uint8_t* record, std::size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

const uint8_t* NextRecord(const uint8_t* record)
{
    const void* next = nullptr;
    std::memcpy(&next, record + 416, sizeof next);
    return static_cast<const uint8_t*>(next);
}

// The exports the launcher calls; the probe makes sure each one found can
// be called.
std::vector<std::string> RenderLibraryExports()
{
    return {"GetSupportedModes", "FreeModeList", "GetStringResource"};
}

const char* const kDisplayKeys[] = {"RenderDll",   "Renderer",     "CardDesc",
                                    "ScreenWidth", "ScreenHeight", "ScreenDepth"};

}  // namespace

CDisplayMode::CDisplayMode(int32_t width, int32_t height, int32_t depth)
    : m_nWidth(width),
      m_nHeight(height),
      m_nDepth(depth),
      m_strText(std::to_string(width) + " x " + std::to_string(height) + " x " +
                std::to_string(depth))
{
}

CDisplayMode* CRenderer::FindMode(int32_t width, int32_t height, int32_t depth)
{
    for (CDisplayMode& mode : m_Modes)
        if (mode.m_nWidth == width && mode.m_nHeight == height && mode.m_nDepth == depth)
            return &mode;
    return nullptr;
}

CRenderer* CRenderDll::FindRenderer(const std::string& name)
{
    for (CRenderer& renderer : m_Renderers)
        if (renderer.m_strName == name)
            return &renderer;
    return nullptr;
}

std::string CRenderDll::ListText() const
{
    return m_strDescription.empty() ? m_strFile : m_strDescription + " (" + m_strFile + ")";
}

bool CRenderDll::Load(const std::string& path, std::string* problem, bool* damaged)
{
    libfile::PreparedLibrary prepared = libfile::PrepareLibrary(path, RenderLibraryExports());
    return Load(prepared, problem, damaged);
}

bool CRenderDll::Load(libfile::PreparedLibrary& prepared, std::string* problem, bool* damaged)
{
    const std::string& path = prepared.Path();
    m_strFile = launcher::FileNameOf(path);
    if (damaged != nullptr)
        *damaged = prepared.Damaged();
    auto refuse = [&](const std::string& why) {
        if (problem != nullptr)
            *problem = path + ": " + why;
        return false;
    };
    // Looked at before anything is read (a named pipe would hold the
    // launcher, a device or a folder is no library), checked (a segment past
    // the end of a cut-short file would be mapped all the same and end the
    // launcher with SIGBUS at its first touch) and opened by the probe (what
    // the check cannot see and kills the loader or the library's start-up by
    // a signal ends the probe).
    if (!prepared.Ok())
        return refuse(prepared.Reason());
    // By its full path only, the very file that was checked and probed:
    // never from the working directory or a search path.
    std::string why;
    void* library = prepared.Load(&why);
    if (library == nullptr)
        return refuse("the system's loader refused it: " + why);
    auto getModes = reinterpret_cast<GetSupportedModesFn>(::dlsym(library, "GetSupportedModes"));
    auto freeModes = reinterpret_cast<FreeModeListFn>(::dlsym(library, "FreeModeList"));
    auto getString = reinterpret_cast<GetStringResourceFn>(::dlsym(library, "GetStringResource"));
    if (getModes == nullptr || freeModes == nullptr) {
        libfile::CloseLibrary(library);
        return refuse(std::string("it lacks the export \"") +
                      (getModes == nullptr ? "GetSupportedModes" : "FreeModeList") + "\"");
    }
    if (getString != nullptr)
        if (const char* text = getString(5))
            m_strDescription = std::string(text, ::strnlen(text, kLibraryTextMax));
    const uint8_t* first = static_cast<const uint8_t*>(getModes());
    if (first == nullptr) {
        libfile::CloseLibrary(library);
        return refuse("it lists no display modes");
    }
    for (const uint8_t* record = first; record != nullptr; record = NextRecord(record)) {
        const std::string name = FieldText(record, kCardName, kCardNameEnd);
        CRenderer* renderer = FindRenderer(name);
        if (renderer == nullptr) {
            CRenderer& added = m_Renderers.emplace_back();
            added.m_strName = name;
            added.m_strDescription = FieldText(record, kDescription, kDescriptionEnd);
            added.m_bHardware = static_cast<int8_t>(record[0]) != 0 ? 1 : 0;
            renderer = &added;
        }
        const uint32_t width = FieldU32(record, 404);
        const uint32_t height = FieldU32(record, 408);
        if (width >= 640 && height >= 480)
            renderer->m_Modes.emplace_back(static_cast<int32_t>(width),
                                           static_cast<int32_t>(height),
                                           static_cast<int32_t>(FieldU32(record, 412)));
    }
    freeModes(first);
    libfile::CloseLibrary(library);
    return true;
}

std::map<std::string, std::string> ReadAutoexecDisplayValues(std::string_view text,
                                                             std::vector<std::string>* tooLong)
{
    std::map<std::string, std::string> values = {
        {"ScreenWidth", "640"}, {"ScreenHeight", "480"}, {"ScreenDepth", "16"}};
    std::map<std::string, bool> seen;
    std::size_t pos = 0;
    while (pos < text.size() && seen.size() < 6) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        for (const char* key : kDisplayKeys) {
            std::string value;
            if (!MatchAutoexecKey(line, key, value))
                continue;
            seen[key] = true;
            const bool number = std::strncmp(key, "Screen", 6) == 0;
            if (value.size() > (number ? kNumberMax : kNameMax)) {
                if (tooLong != nullptr)
                    tooLong->push_back(key);
            } else {
                values[key] = value;
            }
            break;
        }
    }
    return values;
}

CRenderDll* CDisplayManager::FindRenderDll(const std::string& file)
{
    for (CRenderDll& dll : m_Dlls)
        if (dll.m_strFile == file)
            return &dll;
    return nullptr;
}

int CDisplayManager::ScanRenderDlls(const std::string& folder)
{
    const std::string dir = folder.empty() ? g_strEngineFolder : folder;
    auto leaveOut = [](int id, const std::string& problem) {
        ShowNoticeMessage(LoadLauncherString(id) + "  " + problem, kMbOk | kMbIconWarning);
    };
    std::vector<std::string> notFiles;
    const std::vector<std::string> names = launcher::ListFiles(dir, ".REN", &notFiles);
    for (const std::string& entry : notFiles)
        leaveOut(IDS_RENDER_LIBRARY_NOT_USED, entry);
    // Every library is checked and opened by its probe first, the probes
    // side by side within one time limit, so that libraries that hang hold
    // the dialog no longer than one would.
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(dir + "/" + name);
    std::vector<libfile::PreparedLibrary> prepared =
        libfile::PrepareLibraries(paths, RenderLibraryExports());
    int added = 0;
    for (libfile::PreparedLibrary& library : prepared) {
        CRenderDll dll;
        std::string problem;
        bool damaged = false;
        if (!dll.Load(library, &problem, &damaged)) {
            leaveOut(damaged ? IDS_RENDER_LIBRARY_DAMAGED : IDS_RENDER_LIBRARY_NOT_USED, problem);
            continue;
        }
        m_Dlls.push_back(std::move(dll));
        ++added;
    }
    return added;
}

void CDisplayManager::ChooseDefaultModes()
{
    for (CRenderDll& dll : m_Dlls)
        for (CRenderer& renderer : dll.m_Renderers) {
            if (renderer.m_pCurMode != nullptr)
                continue;
            if (!renderer.m_bHardware) {
                renderer.m_pCurMode = renderer.FindMode(640, 480, 16);
                continue;
            }
            // A hardware renderer: the first it lists of 640 x 480 x 16 and
            // 800 x 600 x 16.
            for (CDisplayMode& mode : renderer.m_Modes)
                if (mode.m_nDepth == 16 && ((mode.m_nWidth == 640 && mode.m_nHeight == 480) ||
                                            (mode.m_nWidth == 800 && mode.m_nHeight == 600))) {
                    renderer.m_pCurMode = &mode;
                    break;
                }
        }
}

bool CDisplayManager::ReadAutoexecDisplay(const std::string& fileName)
{
    std::string text;
    // Start-up read the same file and named it when it could not be taken.
    if (!crt::ReadRegularFile(fileName, kAutoexecMaxFileBytes, &text).Ok())
        return false;
    std::vector<std::string> tooLong;
    const auto values = ReadAutoexecDisplayValues(text, &tooLong);
    if (!tooLong.empty())
        ShowLauncherMessage(nullptr, IDS_AUTOEXEC_DISPLAY_TOO_LONG, kMbOk | kMbIconWarning);
    const auto dllName = values.find("RenderDll");
    if (dllName == values.end())
        return true;
    m_pCurDll = FindRenderDll(dllName->second);
    if (m_pCurDll == nullptr)
        return true;
    const auto card = values.find("CardDesc");
    if (card != values.end())
        if (CRenderer* renderer = m_pCurDll->FindRenderer(card->second))
            m_pCurDll->m_pCurRenderer = renderer;
    if (CRenderer* renderer = m_pCurDll->m_pCurRenderer)
        if (CDisplayMode* mode = renderer->FindMode(AutoexecInt(values.at("ScreenWidth")),
                                                    AutoexecInt(values.at("ScreenHeight")),
                                                    AutoexecInt(values.at("ScreenDepth"))))
            renderer->m_pCurMode = mode;
    return true;
}

bool CDisplayManager::Enumerate(const std::string& folder, const std::string& configFile)
{
    m_strFolder = folder;
    ScanRenderDlls(folder);
    ChooseDefaultModes();
    ReadAutoexecDisplay(configFile);
    return true;
}

void CDisplayManager::FillRenderers(CDialogModel& dialog, CRenderDll* dll)
{
    dialog.ClearRows(IDC_DISPLAY_RENDERERS);
    if (dll == nullptr)
        return;
    int selected = -1;
    for (CRenderer& renderer : dll->m_Renderers) {
        const int row = dialog.AddRow(IDC_DISPLAY_RENDERERS,
                                      renderer.m_strDescription + " (" + renderer.m_strName + ")",
                                      reinterpret_cast<intptr_t>(&renderer));
        if (&renderer == dll->m_pCurRenderer)
            selected = row;
    }
    if (selected < 0)
        selected = dialog.RowCount(IDC_DISPLAY_RENDERERS) - 1;
    dialog.SetSelection(IDC_DISPLAY_RENDERERS, selected < 0 ? 0 : selected);
}

void CDisplayManager::FillModes(CDialogModel& dialog, CRenderer* renderer)
{
    dialog.ClearRows(IDC_DISPLAY_MODES);
    if (renderer == nullptr)
        return;
    int selected = 0;
    for (CDisplayMode& mode : renderer->m_Modes) {
        const int row =
            dialog.AddRow(IDC_DISPLAY_MODES, mode.m_strText, reinterpret_cast<intptr_t>(&mode));
        if (&mode == renderer->m_pCurMode)
            selected = row;
    }
    dialog.SetSelection(IDC_DISPLAY_MODES, selected);
}

namespace {

template <typename T>
T* SelectedItem(const CDialogModel& dialog, int list)
{
    intptr_t data = 0;
    if (!dialog.RowData(list, dialog.GetSelection(list), data))
        return nullptr;
    return reinterpret_cast<T*>(data);
}

int RowOf(const CDialogModel& dialog, int list, const void* item)
{
    for (int i = 0; i < dialog.RowCount(list); ++i) {
        intptr_t data = 0;
        if (dialog.RowData(list, i, data) && data == reinterpret_cast<intptr_t>(item))
            return i;
    }
    return -1;
}

}  // namespace

void CDisplayManager::FillLists(CDialogModel& dialog)
{
    dialog.ClearRows(IDC_DISPLAY_LIBRARIES);
    int selected = 0;
    for (CRenderDll& dll : m_Dlls) {
        const int row =
            dialog.AddRow(IDC_DISPLAY_LIBRARIES, dll.ListText(), reinterpret_cast<intptr_t>(&dll));
        if (&dll == m_pCurDll)
            selected = row;
    }
    dialog.SetSelection(IDC_DISPLAY_LIBRARIES, selected);
    CRenderDll* dll = SelectedItem<CRenderDll>(dialog, IDC_DISPLAY_LIBRARIES);
    FillRenderers(dialog, dll);
    FillModes(dialog, SelectedItem<CRenderer>(dialog, IDC_DISPLAY_RENDERERS));
}

bool CDisplayManager::UpdateFromLists(CDialogModel& dialog)
{
    bool changed = false;
    CRenderDll* dll = SelectedItem<CRenderDll>(dialog, IDC_DISPLAY_LIBRARIES);
    if (dll != m_pCurDll) {
        m_pCurDll = dll;
        const int row = RowOf(dialog, IDC_DISPLAY_LIBRARIES, dll);
        if (row < 0)
            return false;
        dialog.SetSelection(IDC_DISPLAY_LIBRARIES, row);
        FillRenderers(dialog, dll);
        changed = true;
    }
    if (dll == nullptr)
        return false;
    CRenderer* renderer = SelectedItem<CRenderer>(dialog, IDC_DISPLAY_RENDERERS);
    if (renderer != dll->m_pCurRenderer || changed) {
        dll->m_pCurRenderer = renderer;
        const int row = RowOf(dialog, IDC_DISPLAY_RENDERERS, renderer);
        if (row < 0)
            return false;
        dialog.SetSelection(IDC_DISPLAY_RENDERERS, row);
        FillModes(dialog, renderer);
        changed = true;
    }
    if (renderer == nullptr)
        return false;
    CDisplayMode* mode = SelectedItem<CDisplayMode>(dialog, IDC_DISPLAY_MODES);
    if (mode != renderer->m_pCurMode || changed)
        renderer->m_pCurMode = mode;
    return true;
}

std::vector<std::string> CDisplayManager::GetDisplayOptions() const
{
    if (m_pCurDll == nullptr || m_pCurDll->m_strFile.empty() ||
        m_pCurDll->m_pCurRenderer == nullptr || m_pCurDll->m_pCurRenderer->m_strDescription.empty())
        return {};
    const CRenderer& renderer = *m_pCurDll->m_pCurRenderer;
    std::vector<std::string> options = {"++RenderDll", m_pCurDll->m_strFile,
                                        "++CardDesc",  renderer.m_strName,
                                        "++Renderer",  renderer.m_strDescription};
    if (const CDisplayMode* mode = renderer.m_pCurMode) {
        options.insert(options.end(), {"++screenwidth", std::to_string(mode->m_nWidth),
                                       "++screenheight", std::to_string(mode->m_nHeight),
                                       "++screendepth", std::to_string(mode->m_nDepth)});
    }
    return options;
}

void FreeDisplayManager()
{
    delete g_pDisplayManager;
    g_pDisplayManager = nullptr;
}

DialogTemplate CDisplayDialog::MakeTemplate()
{
    DialogTemplate t;
    t.name = "DISPLAY";
    t.caption = "Kesmir Display Settings";
    t.cx = 240;
    t.cy = 170;
    using K = ControlKind;
    t.controls = {
        {kNoControlId, K::Text, "Renderers:", 7, 7, 100, 8},
        {IDC_DISPLAY_LIBRARIES, K::ListBox, "", 7, 17, 226, 50},
        {kNoControlId, K::Text, "Displays:", 7, 73, 100, 8},
        {IDC_DISPLAY_RENDERERS, K::ListBox, "", 7, 83, 150, 50},
        {kNoControlId, K::Text, "Resolutions:", 163, 73, 70, 8},
        {IDC_DISPLAY_MODES, K::ListBox, "", 163, 83, 70, 50},
        {kIdOk, K::DefPushButton, "OK", 129, 149, 50, 14},
        {kIdCancel, K::PushButton, "&Cancel", 183, 149, 50, 14},
    };
    return t;
}

CDisplayDialog::CDisplayDialog()
    : CDialogModel(MakeTemplate())
{
}

void CDisplayDialog::OnOpen()
{
    SetIcon(kDialogIcon);
    if (g_pDisplayManager == nullptr)
        return;
    g_pDisplayManager->FillLists(*this);
    g_pDisplayManager->UpdateFromLists(*this);
}

void CDisplayDialog::OnSelectionChange(int)
{
    if (g_pDisplayManager != nullptr)
        g_pDisplayManager->UpdateFromLists(*this);
}

bool CDisplayDialog::OnCommand(int id)
{
    if (id == kIdOk) {
        if (g_pDisplayManager != nullptr)
            g_pDisplayManager->UpdateFromLists(*this);
        EndDialog(1);
        return true;
    }
    if (id == kIdCancel) {
        if (g_pDisplayManager != nullptr)
            g_pDisplayManager->m_pCurDll = nullptr;
        EndDialog(0);
        return true;
    }
    return false;
}

int ShowDisplayDialog(CDialogModel* owner)
{
    if (g_bDisplayWarned == 0) {
        if (ShowLauncherMessage(owner, IDS_DISPLAY_WARNING, kMbOkCancel) != kIdOk)
            return 0;
        g_bDisplayWarned = 1;
    }
    if (g_pDisplayManager == nullptr) {
        g_pDisplayManager = new CDisplayManager;
        g_pDisplayManager->Enumerate("", EnginePath("autoexec.cfg"));
    }
    if (g_pDisplayManager->m_Dlls.empty()) {
        ShowLauncherMessage(owner, IDS_NO_RENDERERS, kMbOk | kMbIconWarning);
        return 0;
    }
    CDisplayDialog dialog;
    const int result = RunDialog(dialog, owner);
    g_bDisplayConfirmed = result == 1;
    g_DisplayOptions = g_pDisplayManager->GetDisplayOptions();
    return result;
}
