#include "DialogModel.h"

#include "LauncherPaths.h"

#include <algorithm>
#include <utility>

namespace {

// a * b / c rounded to the nearest, as the window system scales dialog units.
int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// Texts compared as a sorted list compares them: without regard to case.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return launcher::ToUpper(a) < launcher::ToUpper(b);
}

class CClosingRunner : public CDialogRunner {
public:
    int Run(CDialogModel& model, CDialogModel*) override
    {
        model.Open();
        if (!model.IsEnded())
            model.Close();
        return model.Result();
    }
};

CClosingRunner s_ClosingRunner;
CDialogRunner* s_pRunner = &s_ClosingRunner;

}  // namespace

int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base)
{
    return MulDiv(units, base.nCharWidth, 4);
}

int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base)
{
    return MulDiv(units, base.nCharHeight, 8);
}

PixelRect ControlPixelRect(const ControlTemplate& control, const DialogBaseUnits& base)
{
    PixelRect rect;
    rect.left = DialogUnitsToPixelsX(control.x, base);
    rect.top = DialogUnitsToPixelsY(control.y, base);
    rect.right = rect.left + DialogUnitsToPixelsX(control.cx, base);
    rect.bottom = rect.top + DialogUnitsToPixelsY(control.cy, base);
    return rect;
}

CDialogModel::CDialogModel(DialogTemplate tmpl)
    : m_Template(std::move(tmpl))
{
    for (const ControlTemplate& control : m_Template.controls) {
        ControlState state;
        state.tmpl = control;
        state.text = control.text;
        m_Controls.push_back(std::move(state));
    }
}

void CDialogModel::Open()
{
    if (m_bEnded)
        return;
    OnOpen();
    Touch();
}

void CDialogModel::Command(int id)
{
    if (m_bEnded)
        return;
    OnCommand(id);
    Touch();
}

void CDialogModel::SelectRow(int id, int row)
{
    if (m_bEnded || Control(id) == nullptr)
        return;
    SetSelection(id, row);
    OnSelectionChange(id);
    Touch();
}

void CDialogModel::DoubleClick(int id, int row)
{
    if (m_bEnded || Control(id) == nullptr)
        return;
    SetSelection(id, row);
    OnSelectionChange(id);
    if (!m_bEnded)
        OnDoubleClick(id);
    Touch();
}

void CDialogModel::Enter()
{
    for (const ControlState& control : m_Controls)
        if (control.tmpl.kind == ControlKind::DefPushButton && control.bEnabled) {
            Command(control.tmpl.id);
            return;
        }
}

void CDialogModel::Close()
{
    Command(2);
}

void CDialogModel::TypeText(int id, const std::string& text)
{
    if (!m_bEnded)
        SetText(id, text);
}

void CDialogModel::ClickCheck(int id)
{
    if (!m_bEnded)
        SetCheck(id, GetCheck(id) != 0 ? 0 : 1);
}

void CDialogModel::EndDialog(int result)
{
    m_bEnded = true;
    m_nResult = result;
    Touch();
}

ControlState* CDialogModel::Control(int id)
{
    if (id == kNoControlId)
        return nullptr;
    for (ControlState& control : m_Controls)
        if (control.tmpl.id == id)
            return &control;
    return nullptr;
}

const ControlState* CDialogModel::Control(int id) const
{
    return const_cast<CDialogModel*>(this)->Control(id);
}

void CDialogModel::RemoveControl(int id)
{
    std::erase_if(m_Controls, [id](const ControlState& c) { return c.tmpl.id == id; });
    Touch();
}

std::string CDialogModel::GetText(int id) const
{
    const ControlState* control = Control(id);
    return control != nullptr ? control->text : std::string();
}

void CDialogModel::SetText(int id, const std::string& text)
{
    if (ControlState* control = Control(id)) {
        control->text = text;
        Touch();
    }
}

bool CDialogModel::IsEnabled(int id) const
{
    const ControlState* control = Control(id);
    return control != nullptr && control->bEnabled;
}

void CDialogModel::Enable(int id, bool enabled)
{
    if (ControlState* control = Control(id)) {
        control->bEnabled = enabled;
        Touch();
    }
}

bool CDialogModel::IsVisible(int id) const
{
    const ControlState* control = Control(id);
    return control != nullptr && control->bVisible;
}

void CDialogModel::Show(int id, bool visible)
{
    if (ControlState* control = Control(id)) {
        control->bVisible = visible;
        Touch();
    }
}

void CDialogModel::SetIcon(const std::string& name)
{
    m_strIcon = name;
    Touch();
}

int CDialogModel::GetCheck(int id) const
{
    const ControlState* control = Control(id);
    return control != nullptr ? control->nCheck : 0;
}

void CDialogModel::SetCheck(int id, int check)
{
    if (ControlState* control = Control(id)) {
        control->nCheck = check;
        Touch();
    }
}

int CDialogModel::AddRow(int id, const std::string& text, intptr_t data)
{
    ControlState* control = Control(id);
    if (control == nullptr)
        return -1;
    auto at = control->rows.end();
    if ((control->tmpl.style & kCtlSorted) != 0)
        at = std::upper_bound(
            control->rows.begin(), control->rows.end(), text,
            [](const std::string& t, const ListRow& row) { return LessNoCase(t, row.text); });
    const int index = static_cast<int>(at - control->rows.begin());
    control->rows.insert(at, ListRow{text, data});
    if (control->nSelection >= index)
        ++control->nSelection;
    Touch();
    return index;
}

void CDialogModel::DeleteRow(int id, int row)
{
    ControlState* control = Control(id);
    if (control == nullptr || row < 0 || row >= static_cast<int>(control->rows.size()))
        return;
    control->rows.erase(control->rows.begin() + row);
    if (control->nSelection == row)
        control->nSelection = -1;
    else if (control->nSelection > row)
        --control->nSelection;
    Touch();
}

void CDialogModel::ClearRows(int id)
{
    if (ControlState* control = Control(id)) {
        control->rows.clear();
        control->nSelection = -1;
        Touch();
    }
}

int CDialogModel::RowCount(int id) const
{
    const ControlState* control = Control(id);
    return control != nullptr ? static_cast<int>(control->rows.size()) : 0;
}

std::string CDialogModel::RowText(int id, int row) const
{
    const ControlState* control = Control(id);
    if (control == nullptr || row < 0 || row >= static_cast<int>(control->rows.size()))
        return std::string();
    return control->rows[static_cast<std::size_t>(row)].text;
}

bool CDialogModel::RowData(int id, int row, intptr_t& data) const
{
    const ControlState* control = Control(id);
    if (control == nullptr || row < 0 || row >= static_cast<int>(control->rows.size()))
        return false;
    data = control->rows[static_cast<std::size_t>(row)].data;
    return true;
}

int CDialogModel::GetSelection(int id) const
{
    const ControlState* control = Control(id);
    return control != nullptr ? control->nSelection : -1;
}

void CDialogModel::SetSelection(int id, int row)
{
    ControlState* control = Control(id);
    if (control == nullptr)
        return;
    control->nSelection = (row >= 0 && row < static_cast<int>(control->rows.size())) ? row : -1;
    Touch();
}

int CDialogModel::FindExact(int id, const std::string& text) const
{
    const ControlState* control = Control(id);
    if (control == nullptr)
        return -1;
    for (std::size_t i = 0; i < control->rows.size(); ++i)
        if (control->rows[i].text == text)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> CDialogModel::RowTexts(int id) const
{
    std::vector<std::string> texts;
    if (const ControlState* control = Control(id))
        for (const ListRow& row : control->rows)
            texts.push_back(row.text);
    return texts;
}

bool CDialogModel::ControlRect(int id, PixelRect& rect) const
{
    const ControlState* control = Control(id);
    if (control == nullptr)
        return false;
    rect = ControlPixelRect(control->tmpl, m_Base);
    return true;
}

CDialogRunner& DialogRunner()
{
    return *s_pRunner;
}

void SetDialogRunner(CDialogRunner* pRunner)
{
    s_pRunner = pRunner != nullptr ? pRunner : &s_ClosingRunner;
}

int RunDialog(CDialogModel& model, CDialogModel* owner)
{
    return DialogRunner().Run(model, owner);
}
