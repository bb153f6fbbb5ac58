#pragma once
// The Qt view of a launcher dialog: one widget per control of the model's
// template, placed at its converted position and named by its id; the
// player's actions go to the model as events, and after each event the
// widgets show the model's state again. The view ends when the model ended.
#include "DialogModel.h"
#include "LauncherDialogs.h"

#include <QDialog>
#include <map>

class CQtDialogView : public QDialog {
public:
    CQtDialogView(CDialogModel& model, QWidget* parent);

    // The widget of a control (null when there is none of that id).
    QWidget* ControlWidget(int id) const;
    // The widgets in the order of the template (controls without an id too).
    const std::vector<QWidget*>& Widgets() const { return m_Order; }
    CDialogModel& Model() { return m_Model; }

    // Shows the model's state; ends the view when the model ended.
    void Sync();

    // The base units of a font: its average character width (over the
    // letters a to z and A to Z, rounded) and its height.
    static DialogBaseUnits BaseUnitsOf(const QFont& font);
    // The launcher's dialog font.
    static QFont DialogFont();

protected:
    void reject() override;
    void accept() override;
    // After an event of the player: show the state, end when ended.
    void AfterEvent();

private:
    QWidget* MakeWidget(const ControlState& control);

    CDialogModel& m_Model;
    std::map<int, QWidget*> m_Widgets;
    std::vector<QWidget*> m_Order;
    unsigned m_nShownRevision = ~0u;
    std::string m_strShownIcon;
};

// Shows each dialog model as a modal Qt dialog owned by its owner's view.
class CQtDialogRunner : public CDialogRunner {
public:
    int Run(CDialogModel& model, CDialogModel* owner) override;
    // The view of a model that is showing (null when none).
    CQtDialogView* ViewOf(const CDialogModel* model) const;

private:
    std::map<const CDialogModel*, CQtDialogView*> m_Views;
};

// Message boxes of Qt, owned by the window in front.
class CQtDialogs : public CLauncherDialogs {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
};
