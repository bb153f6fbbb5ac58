#include "QtDialogView.h"

#include "LauncherResources.h"
#include "MainDialogView.h"
#include "qtapp/WindowText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// The model's text (the system's) as the window shows it.
QString Q(const std::string& text)
{
    return qtapp::WindowText(text);
}

QRect PixelGeometry(const ControlTemplate& control, const DialogBaseUnits& base)
{
    const PixelRect r = ControlPixelRect(control, base);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void SyncList(QListWidget* list, const ControlState& control)
{
    bool same = list->count() == static_cast<int>(control.rows.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == Q(control.rows[static_cast<std::size_t>(i)].text);
    if (!same) {
        list->clear();
        for (const ListRow& row : control.rows)
            list->addItem(Q(row.text));
    }
    list->setCurrentRow(control.nSelection);
    if (control.nSelection < 0)
        list->clearSelection();
}

void SyncCombo(QComboBox* combo, const ControlState& control)
{
    bool same = combo->count() == static_cast<int>(control.rows.size());
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemText(i) == Q(control.rows[static_cast<std::size_t>(i)].text);
    if (!same) {
        combo->clear();
        for (const ListRow& row : control.rows)
            combo->addItem(Q(row.text));
    }
    combo->setCurrentIndex(control.nSelection);
}

// The icon resource of that name with every image it holds; a null icon
// when there is none.
QIcon IconResource(const std::string& name)
{
    QIcon icon;
    std::vector<IconImage> images;
    if (!LoadIconResource(name, images))
        return icon;
    for (const IconImage& image : images) {
        const QImage picture(reinterpret_cast<const uchar*>(image.pixels.data()), image.nWidth,
                             image.nHeight, image.nWidth * 4, QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(picture.copy()));
    }
    return icon;
}

// A list box as the system draws one: no horizontal scroll bar (a row too
// long for it is cut at its right edge) and a height of whole rows, so that
// no row is half hidden at its bottom.
void FitToWholeRows(QListWidget* list)
{
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->addItem(QStringLiteral("Xg"));
    const int row = list->sizeHintForRow(0);
    list->clear();
    const int frame = 2 * list->frameWidth();
    if (row <= 0 || list->height() - frame < row)
        return;
    list->resize(list->width(), frame + (list->height() - frame) / row * row);
}

}  // namespace

QFont CQtDialogView::DialogFont()
{
    QFont font("MS Sans Serif");
    font.setPointSize(8);
    return font;
}

DialogBaseUnits CQtDialogView::BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogBaseUnits base;
    base.nCharWidth = std::max(1, (letters / 26 + 1) / 2);
    base.nCharHeight = std::max(1, metrics.height());
    return base;
}

CQtDialogView::CQtDialogView(CDialogModel& model, QWidget* parent)
    : QDialog(parent),
      m_Model(model)
{
    const DialogTemplate& t = model.Template();
    setFont(DialogFont());
    const DialogBaseUnits base = BaseUnitsOf(font());
    model.SetBaseUnits(base);
    setWindowTitle(Q(t.caption));
    setObjectName(Q(t.name));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.bSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.bMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setFixedSize(DialogUnitsToPixelsX(t.cx, base), DialogUnitsToPixelsY(t.cy, base));
    // Frames first, so that they lie under the controls they hold.
    for (const ControlState& control : model.Controls())
        if (control.tmpl.kind == ControlKind::GroupBox)
            m_Order.push_back(MakeWidget(control));
    for (const ControlState& control : model.Controls())
        if (control.tmpl.kind != ControlKind::GroupBox)
            m_Order.push_back(MakeWidget(control));
    Sync();
}

QWidget* CQtDialogView::MakeWidget(const ControlState& control)
{
    const int id = control.tmpl.id;
    CDialogModel* model = &m_Model;
    QWidget* widget = nullptr;
    switch (control.tmpl.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(Q(control.text), this);
        const bool isDefault = control.tmpl.kind == ControlKind::DefPushButton;
        button->setAutoDefault(isDefault);
        button->setDefault(isDefault);
        connect(button, &QPushButton::clicked, this, [this, model, id] {
            model->Command(id);
            AfterEvent();
        });
        widget = button;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(Q(control.text), this);
        connect(box, &QCheckBox::clicked, this, [this, model, id] {
            model->ClickCheck(id);
            AfterEvent();
        });
        widget = box;
        break;
    }
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(Q(control.text), this);
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, model, id] {
            model->SetCheck(id, 1);
            model->Command(id);
            AfterEvent();
        });
        widget = radio;
        break;
    }
    case ControlKind::Edit:
        if ((control.tmpl.style & kCtlMultiLine) != 0) {
            auto* edit = new QPlainTextEdit(this);
            edit->setReadOnly((control.tmpl.style & kCtlReadOnly) != 0);
            connect(edit, &QPlainTextEdit::textChanged, this, [this, model, id, edit] {
                if (!edit->isReadOnly()) {
                    model->TypeText(id, qtapp::SystemText(edit->toPlainText()));
                    AfterEvent();
                }
            });
            widget = edit;
        } else {
            auto* edit = new QLineEdit(this);
            connect(edit, &QLineEdit::textEdited, this, [this, model, id](const QString& text) {
                model->TypeText(id, qtapp::SystemText(text));
                AfterEvent();
            });
            widget = edit;
        }
        break;
    case ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        connect(list, &QListWidget::currentRowChanged, this, [this, model, id](int row) {
            model->SelectRow(id, row);
            AfterEvent();
        });
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, model, id, list](QListWidgetItem* item) {
                    model->DoubleClick(id, list->row(item));
                    AfterEvent();
                });
        widget = list;
        break;
    }
    case ControlKind::DropDownList: {
        auto* combo = new QComboBox(this);
        connect(combo, &QComboBox::activated, this, [this, model, id](int row) {
            model->SelectRow(id, row);
            AfterEvent();
        });
        widget = combo;
        break;
    }
    case ControlKind::GroupBox:
        widget = new QGroupBox(Q(control.text), this);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        break;
    case ControlKind::Text:
    case ControlKind::CentredText: {
        auto* label = new QLabel(Q(control.text), this);
        label->setWordWrap(true);
        label->setAlignment(control.tmpl.kind == ControlKind::CentredText
                                ? Qt::AlignHCenter | Qt::AlignTop
                                : Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = label;
        break;
    }
    case ControlKind::EtchedFrame: {
        auto* frame = new QFrame(this);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setLineWidth(2);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = frame;
        break;
    }
    case ControlKind::BlackLine: {
        auto* line = new QFrame(this);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, Qt::black);
        line->setPalette(palette);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = line;
        break;
    }
    }
    widget->setGeometry(PixelGeometry(control.tmpl, m_Model.BaseUnits()));
    if (control.tmpl.kind == ControlKind::DropDownList)
        widget->resize(widget->width(), std::min(widget->height(), widget->sizeHint().height()));
    if (auto* list = qobject_cast<QListWidget*>(widget))
        FitToWholeRows(list);
    if (id != kNoControlId) {
        widget->setObjectName(QString::number(id));
        widget->setProperty("controlId", id);
        m_Widgets[id] = widget;
    }
    return widget;
}

QWidget* CQtDialogView::ControlWidget(int id) const
{
    const auto it = m_Widgets.find(id);
    return it != m_Widgets.end() ? it->second : nullptr;
}

void CQtDialogView::Sync()
{
    if (m_Model.Icon() != m_strShownIcon) {
        m_strShownIcon = m_Model.Icon();
        setWindowIcon(IconResource(m_strShownIcon));
    }
    if (m_Model.Revision() != m_nShownRevision) {
        m_nShownRevision = m_Model.Revision();
        for (const auto& [id, widget] : m_Widgets) {
            const ControlState* control = m_Model.Control(id);
            if (control == nullptr) {
                widget->hide();
                continue;
            }
            const QSignalBlocker block(widget);
            widget->setEnabled(control->bEnabled);
            widget->setVisible(control->bVisible);
            if (auto* button = qobject_cast<QPushButton*>(widget))
                button->setText(Q(control->text));
            else if (auto* check = qobject_cast<QCheckBox*>(widget))
                check->setChecked(control->nCheck != 0);
            else if (auto* radio = qobject_cast<QRadioButton*>(widget))
                radio->setChecked(control->nCheck != 0);
            else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                if (line->text() != Q(control->text))
                    line->setText(Q(control->text));
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
                if (text->toPlainText() != Q(control->text))
                    text->setPlainText(Q(control->text));
            } else if (auto* list = qobject_cast<QListWidget*>(widget))
                SyncList(list, *control);
            else if (auto* combo = qobject_cast<QComboBox*>(widget))
                SyncCombo(combo, *control);
            else if (auto* label = qobject_cast<QLabel*>(widget))
                label->setText(Q(control->text));
        }
    }
    if (m_Model.IsEnded() && isVisible())
        done(m_Model.Result());
}

void CQtDialogView::AfterEvent()
{
    Sync();
    update();
}

void CQtDialogView::reject()
{
    // Escape and the close box.
    m_Model.Close();
    AfterEvent();
}

void CQtDialogView::accept()
{
    m_Model.Enter();
    AfterEvent();
}

int CQtDialogRunner::Run(CDialogModel& model, CDialogModel* owner)
{
    QWidget* parent = ViewOf(owner);
    if (parent == nullptr)
        parent = QApplication::activeModalWidget();
    CQtDialogView* view = nullptr;
    if (auto* main = dynamic_cast<CMainDialog*>(&model))
        view = new CMainDialogView(*main, parent);
    else
        view = new CQtDialogView(model, parent);
    m_Views[&model] = view;
    model.Open();
    if (!model.IsEnded()) {
        view->Sync();
        view->exec();
        // A view closed otherwise than by the model counts as Cancel.
        if (!model.IsEnded())
            model.Close();
    }
    m_Views.erase(&model);
    delete view;
    return model.Result();
}

CQtDialogView* CQtDialogRunner::ViewOf(const CDialogModel* model) const
{
    const auto it = m_Views.find(model);
    return it != m_Views.end() ? it->second : nullptr;
}

int CQtDialogs::MessageBox(const std::string& text, const std::string& caption, unsigned style)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0xF0) {
    case kMbIconError: icon = QMessageBox::Critical; break;
    case kMbIconWarning: icon = QMessageBox::Warning; break;
    case kMbIconInformation: icon = QMessageBox::Information; break;
    default: break;
    }
    const bool okCancel = (style & 0x0F) == kMbOkCancel;
    QMessageBox box(icon, Q(caption), Q(text),
                    okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                    QApplication::activeModalWidget());
    return box.exec() == QMessageBox::Ok ? kIdOk : kIdCancel;
}
