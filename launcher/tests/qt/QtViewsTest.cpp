// The Qt views offscreen: every template's controls found by id at their
// converted positions, the events of the widgets reaching the models, and
// the main dialog's picture written to a file.
#include "CustomizeDialogs.h"
#include "DetailDialogs.h"
#include "DisplayManager.h"
#include "LauncherMain.h"
#include "LauncherOptions.h"
#include "LauncherPaths.h"
#include "MainDialog.h"
#include "MainDialogView.h"
#include "Previews.h"
#include "QtDialogView.h"
#include "RegistryStore.h"
#include "SoundProviders.h"

#include "../../../platform/runtime/tests/OperatorLocale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

class PlainModel : public CDialogModel {
public:
    explicit PlainModel(DialogTemplate t)
        : CDialogModel(std::move(t))
    {
    }
};

std::vector<DialogTemplate> AllTemplates()
{
    return {
        CMainDialog::MakeTemplate(),
        CDetailDialog::MakeTemplate(),
        CMultiDialog::MakeTemplate(),
        CJoinDialog::MakeTemplate(),
        CCustomizeDialog::MakeTemplate(),
        CAdvancedDialog::MakeTemplate(),
        CHelpListDialog::MakeTemplate(CHelpListDialog::Kind::AdvancedOptions),
        CHelpListDialog::MakeTemplate(CHelpListDialog::Kind::Cards3D),
        CPreviewsDialog::MakeTemplate(true, true),
        CPreviewsDialog::MakeTemplate(true, false),
        CPreviewsDialog::MakeTemplate(false, true),
        CSoundDialog::MakeTemplate(),
        CDisplayDialog::MakeTemplate(),
    };
}

TEST(QtViews, ControlsSitAtTheirConvertedPositions)
{
    for (const DialogTemplate& t : AllTemplates()) {
        SCOPED_TRACE(t.name);
        PlainModel model(t);
        CQtDialogView view(model, nullptr);
        const DialogBaseUnits base = CQtDialogView::BaseUnitsOf(view.font());
        EXPECT_GT(base.nCharWidth, 0);
        EXPECT_EQ(view.width(), DialogUnitsToPixelsX(t.cx, base));
        EXPECT_EQ(view.height(), DialogUnitsToPixelsY(t.cy, base));
        EXPECT_EQ(view.windowTitle().toStdString(), t.caption);
        for (const ControlTemplate& c : t.controls) {
            if (c.id == kNoControlId)
                continue;
            SCOPED_TRACE(c.id);
            QWidget* widget = view.ControlWidget(c.id);
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->objectName().toInt(), c.id);
            const PixelRect r = ControlPixelRect(c, base);
            EXPECT_EQ(widget->x(), r.left);
            EXPECT_EQ(widget->y(), r.top);
            EXPECT_EQ(widget->width(), r.right - r.left);
            if (c.kind == ControlKind::ListBox) {
                // A list box holds whole rows: at most one row shorter.
                auto* list = qobject_cast<QListWidget*>(widget);
                ASSERT_NE(list, nullptr);
                list->addItem("Xg");
                const int row = list->sizeHintForRow(0);
                list->clear();
                EXPECT_LE(widget->height(), r.bottom - r.top);
                EXPECT_GT(widget->height(), r.bottom - r.top - row);
            } else if (c.kind != ControlKind::DropDownList) {
                EXPECT_EQ(widget->height(), r.bottom - r.top);
            }
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                EXPECT_EQ(button->text().toStdString(), c.text);
                EXPECT_EQ(button->isDefault(), c.kind == ControlKind::DefPushButton);
            }
        }
    }
}

// The widgets send their events to the model and show its state: the rate
// list of MULTI filled on opening, a typed address reaching TCPIP's model.
TEST(QtViews, WidgetsAndModelsMeet)
{
    ResetLauncherState();
    g_nUpdateRate = 7;
    CMultiDialog multi;
    CQtDialogView multiView(multi, nullptr);
    multi.Open();
    multiView.Sync();
    auto* combo = qobject_cast<QComboBox*>(multiView.ControlWidget(IDC_MULTI_RATE));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->currentText().toStdString(), "Custom (7)");

    CJoinDialog join;
    CQtDialogView joinView(join, nullptr);
    join.Open();
    auto* edit = qobject_cast<QLineEdit*>(joinView.ControlWidget(IDC_JOIN_ADDRESS));
    ASSERT_NE(edit, nullptr);
    edit->setText(" 127.0.0.1:27888 ");
    emit edit->textEdited(edit->text());
    qobject_cast<QPushButton*>(joinView.ControlWidget(1))->click();
    EXPECT_TRUE(join.IsEnded());
    EXPECT_EQ(g_strNetOption, "+connect  127.0.0.1:27888 ");
    ResetLauncherState();
}

// The system's texts (a reason of the C library, a file or player's name,
// what the player typed) are in the codeset of the player's locale: the
// windows show them as that codeset reads them, and what is typed reaches
// the model, and the client's command line, in that codeset.
TEST(QtViews, TheSystemsTextsShowAsTheLocalesCodesetReadsThem)
{
    struct Case {
        const char* sLocale;
        std::string sSystem;  // as the system writes it
        std::string sShown;   // as the window shows it
    };
    const Case cases[] = {
        {"uk_UA.KOI8-U", "\xe1\xc4\xd2\xc5\xd3\xc1 \xd7\xd6\xc5", "Адреса вже"},
        {"tr_TR.ISO-8859-9", "B\xf6yle bir dosya ya da dizin yok",
         "Böyle bir dosya ya da dizin yok"},
        {"de_DE.ISO-8859-1", "J\xfcrgen M\xfcller", "Jürgen Müller"},
        {"de_DE.UTF-8", "J\xc3\xbcrgen M\xc3\xbcller", "Jürgen Müller"},
    };
    const std::string sWhy = crt_testing::UnderEachItemsLocale(cases, [](const Case& c) {
        PlainModel model(CJoinDialog::MakeTemplate());
        CQtDialogView view(model, nullptr);
        model.SetText(IDC_JOIN_ADDRESS, c.sSystem);
        view.Sync();
        auto* edit = qobject_cast<QLineEdit*>(view.ControlWidget(IDC_JOIN_ADDRESS));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), c.sShown);
        edit->setText(QString::fromUtf8(c.sShown + " 2"));
        emit edit->textEdited(edit->text());
        EXPECT_EQ(model.GetText(IDC_JOIN_ADDRESS), c.sSystem + " 2");

        // A box with the system's reason, read while it waits for its answer.
        QString sBoxText;
        QTimer::singleShot(0, [&sBoxText] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget);
                    box != nullptr && box->isVisible()) {
                    sBoxText = box->text();
                    box->accept();
                }
        });
        CQtDialogs dialogs;
        dialogs.MessageBox("ERROR - Unable to open the launcher's settings: " + c.sSystem, "Kesmir",
                           kMbOk | kMbIconError);
        EXPECT_EQ(sBoxText.toStdString(),
                  "ERROR - Unable to open the launcher's settings: " + c.sShown);
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

// The help lists as the player sees them: no scroll bar covers a row, and
// the rows shown are whole (the longest names are cut at the list's edge).
TEST(QtViews, HelpListsShowWholeRows)
{
    for (const CHelpListDialog::Kind kind :
         {CHelpListDialog::Kind::AdvancedOptions, CHelpListDialog::Kind::Cards3D}) {
        ResetLauncherState();
        CHelpListDialog model(kind);
        CQtDialogView view(model, nullptr);
        SCOPED_TRACE(view.objectName().toStdString());
        model.Open();
        view.Sync();
        view.show();
        QApplication::processEvents();
        auto* list = qobject_cast<QListWidget*>(view.ControlWidget(IDC_HELP_LIST));
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->count(), 0);
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        const int row = list->sizeHintForRow(0);
        ASSERT_GT(row, 0);
        EXPECT_EQ(list->viewport()->height() % row, 0) << list->viewport()->height();
        // Every row the list shows is whole.
        for (int i = 0; i < list->count(); ++i) {
            const QRect shown = list->visualItemRect(list->item(i));
            if (shown.intersects(list->viewport()->rect())) {
                EXPECT_TRUE(list->viewport()->rect().contains(shown)) << i;
            }
        }
        view.hide();
    }
    ResetLauncherState();
}

// A picture of the main dialog as the player sees it (docs/launcher.md shows it).
TEST(QtViews, MainDialogPicture)
{
    ResetLauncherState();
    // The title picture from the resources beside the launcher.
    g_strEngineFolder = LAUNCHER_FOLDER;
    CMainDialog model;
    CMainDialogView view(model, nullptr);
    model.Open();
    view.Sync();
    view.show();
    QApplication::processEvents();
    const QPixmap picture = view.grab();
    EXPECT_EQ(picture.width(), view.width());
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_NE(model.Images(), nullptr);
    ASSERT_TRUE(model.Images()->Pixels(width, height, pixels));
    EXPECT_EQ(width, 228);
    EXPECT_EQ(height, 189);
    // The picture area shows the picture, stretched: its middle pixel is the
    // picture's middle pixel.
    const QRect area = view.ControlWidget(IDC_GAME_PICTURE)->geometry();
    const QPoint middle(area.left() + (area.width() - 1) / 2, area.top() + (area.height() - 1) / 2);
    const QColor shown = picture.toImage().pixelColor(middle);
    const QColor expected =
        QColor::fromRgb(pixels[static_cast<std::size_t>(height / 2 * width + width / 2)]);
    EXPECT_LE(std::abs(shown.red() - expected.red()) + std::abs(shown.green() - expected.green()),
              40);
    ASSERT_TRUE(picture.save(MAIN_DIALOG_PICTURE, "PNG"));
    // The window shows the icon "ICON" in both of its sizes; a dialog whose
    // icon resource is missing shows none of its own.
    const QIcon icon = view.windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    const QColor centre = icon.pixmap(QSize(32, 32)).toImage().pixelColor(16, 8);
    EXPECT_EQ(centre.alpha(), 255);
    PlainModel plain(CDetailDialog::MakeTemplate());
    CQtDialogView plainView(plain, nullptr);
    plain.SetIcon("NOICON");
    plainView.Sync();
    EXPECT_TRUE(plainView.windowIcon().availableSizes().isEmpty());
    ResetLauncherState();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
